// Why hosting failed, in words for the operator.
#pragma once

#include <string>

#include "win32/windows.h"

// From the errno a failed Host leaves, which says why its socket could not be bound, or without
// one (0) from the session layer's result.
std::string DescribeHostFailure(HRESULT result, int error);
