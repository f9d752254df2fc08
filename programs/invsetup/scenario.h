// The scenario kit now lives in testing/; this name stays for tests not yet moved over.
#pragma once

#include "testing/scenario.h"
