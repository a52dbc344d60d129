/*
 * Holds one owner's MACD lines: initKlineArray stores the closes, then macdData has AFMACD compute
 * from them.
 */
#include "AFLib/ALMacd.h"

#include "AFLib/AFMACD.h"

void ALMacd::initKlineArray(const ns::Value& bars)
{
    initKlineArray(AFBarColumns::read(bars));
}

void ALMacd::initKlineArray(const AFBarColumns& bars)
{
    m_close = bars.close;
    m_maxMacd = -100000000.0f;
    m_minMacd = 100000000.0f;
    m_dea.reset();
    m_dif.reset();
    m_histogram.reset();
}

void ALMacd::macdData()
{
    // Empty lists mean computed with too few bars; unset ones mean not computed since the load.
    setMacdListArray(AFSeries());
    setDifListArray(AFSeries());
    setDmListArray(AFSeries());
    if (m_close.empty() || !AFMACD::periodsFit(m_close.size()))
        return;
    AFMACD::Lines l = AFMACD::lines(m_close);
    setDifListArray(std::move(l.dif));
    // The list called macd holds the DEA line, not the histogram.
    setMacdListArray(std::move(l.dea));
    setDmListArray(std::move(l.histogram));
}
