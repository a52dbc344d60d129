/*
 * Holds one owner's KDJ lines: initKlineArray stores the columns, then kdjData has AFKDJ compute
 * from them.
 */
#include "AFLib/ALKdj.h"

#include "AFLib/AFKDJ.h"

void ALKdj::initKlineArray(const ns::Value& bars)
{
    initKlineArray(AFBarColumns::read(bars));
}

void ALKdj::initKlineArray(const AFBarColumns& bars)
{
    m_high = bars.high;
    m_low = bars.low;
    m_close = bars.close;
    setKArrayData(std::nullopt);
    setDArrayData(std::nullopt);
    setJArrayData(std::nullopt);
}

void ALKdj::kdjData()
{
    std::optional<AFKDJ::Lines> l = AFKDJ::lines(m_high, m_low, m_close);
    // Without a result the lines stay as they were, which is unset right after initKlineArray.
    if (!l)
        return;
    setKArrayData(std::move(l->k));
    setDArrayData(std::move(l->d));
    setJArrayData(std::move(l->j));
}
