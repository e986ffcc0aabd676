#include <gtest/gtest.h>

#include "reader/dct_stream.h"
