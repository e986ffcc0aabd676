#include "reader/ccitt_fax_stream.h"
