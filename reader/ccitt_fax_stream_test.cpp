#include <gtest/gtest.h>

#include "reader/ccitt_fax_stream.h"
