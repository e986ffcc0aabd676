#include "reader/dct_stream.h"
