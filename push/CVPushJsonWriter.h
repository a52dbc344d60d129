#pragma once
#include "push/CVPushJsonBase.h"
#include "social/platforms/CVJsonWriter.h"

using CVPushJsonWriter = CVJsonWriter;
