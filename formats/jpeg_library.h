// The one way our code includes libjpeg: its header wants FILE and size_t
// declared first.
#pragma once

#include <cstddef>
#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>
