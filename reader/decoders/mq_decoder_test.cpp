#include "reader/decoders/mq_decoder.h"
#include <gtest/gtest.h>
TEST(Placeholder, Builds) {}
