#pragma once
#include "push/CVPushJsonBase.h"
#include "social/platforms/CVJsonParser.h"

using CVPushJsonParser = CVJsonParser;
