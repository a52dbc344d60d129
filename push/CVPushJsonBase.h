#pragma once
// The push client's JSON classes are the shared reader and writer.
#include "social/platforms/CVJsonBase.h"

using CVPushJsonBase = CVJsonBase;
