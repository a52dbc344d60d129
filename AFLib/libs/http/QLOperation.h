#pragma once
// The operations of the HTTP library are the platform's: see
// platform/net/Operation.h.

#include "platform/net/Operation.h"

using QLOperation = net::Operation;
