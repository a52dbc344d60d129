#pragma once
// The callbacks of QVTradeHttp, one interface per family of requests; a
// screen implements the families it sends and registers itself (held
// weakly: a screen that has gone receives nothing). Callbacks run on the
// main thread. "Finash" callbacks carry the trading server's text reply,
// "Finish" callbacks the community service's JSON object (refusals
// included: the screen reads "code").

#include "platform/foundation/ValueFwd.h"

#include <string>

class QVTradeLoginDelegate {
public:
    virtual ~QVTradeLoginDelegate() = default;
    // "OK", or the server's code.
    virtual void httpTradeLoginFinash(const std::string& reply) = 0;
    virtual void httpTradeLoginFailure() = 0;
    // The heartbeat found the session gone ("-1019").
    virtual void httpTradeActiveError(const std::string& code) = 0;
};

class QVTradeHoldViewDelegate {
public:
    virtual ~QVTradeHoldViewDelegate() = default;
    virtual void httpTradeUserDataFinash() = 0;
    virtual void httpTradeUserDataFailure() = 0;
    virtual void httpTradeHoldFinash() = 0;
    virtual void httpTradeHoldFailure() = 0;
    virtual void httpTradeHoldCancelledFinash(const std::string& code) = 0;
    virtual void httpTradeHoldCancelledFailure() = 0;
};

class QVTradeOrderViewDelegate {
public:
    virtual ~QVTradeOrderViewDelegate() = default;
    virtual void httpTradeOrderFinash() = 0;
    virtual void httpTradeOrderFailure() = 0;
    virtual void httpTradeOrderCancelledFinash(const std::string& code) = 0;
    virtual void httpTradeOrderCancelledFailure() = 0;
};

class QVTradeHistoryViewDelegate {
public:
    virtual ~QVTradeHistoryViewDelegate() = default;
    virtual void httpTradeHistoryFinash() = 0;
    virtual void httpTradeHistoryFailure() = 0;
};

class QVTradeOpenCloseViewDelegate {
public:
    virtual ~QVTradeOpenCloseViewDelegate() = default;
    virtual void httpTradeOpenCloseFinash(const std::string& code) = 0;
    virtual void httpTradeOpenCloseFailure() = 0;
};

class QVTradeRegisterDelegate {
public:
    virtual ~QVTradeRegisterDelegate() = default;
    virtual void httpTradeRegisterFinish(const ns::Value& reply) = 0;
    virtual void httpTradeRegisterFailure() = 0;
};

class QVTradeRetrievePwdDelegate {
public:
    virtual ~QVTradeRetrievePwdDelegate() = default;
    virtual void httpTradeRetrievePwdFinish(const ns::Value& reply) = 0;
    virtual void httpTradeRetrievePwdFailure() = 0;
};

class QVTradeConfigDelegate {
public:
    virtual ~QVTradeConfigDelegate() = default;
    virtual void httpTradeConfigFinish(const ns::Value& reply) = 0;
    virtual void httpTradeConfigFailure() = 0;
};
