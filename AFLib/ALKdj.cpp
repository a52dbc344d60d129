#include "AFLib/ALKdj.h"

#include "AFLib/AFKDJ.h"

void ALKdj::initKlineArray(const ns::Value& bars)
{
    m_high = AFSeriesMath::column(bars, "High");
    m_low = AFSeriesMath::column(bars, "Low");
    m_close = AFSeriesMath::column(bars, "Close");
    setKArrayData(std::nullopt);
    setDArrayData(std::nullopt);
    setJArrayData(std::nullopt);
}

void ALKdj::kdjData()
{
    std::optional<AFKDJ::Lines> l = AFKDJ::lines(m_high, m_low, m_close);
    if (!l)
        return;
    setKArrayData(std::move(l->k));
    setDArrayData(std::move(l->d));
    setJArrayData(std::move(l->j));
}
