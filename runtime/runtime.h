/* The content runtime's public interface. Compiles as C and as C++. */
#ifndef RT_RUNTIME_H
#define RT_RUNTIME_H

#include "engine/api.h"
#include "engine/status.h"
#include "engine/allocator.h"
#include "engine/memory.h"
#include "engine/node.h"
#include "engine/containers.h"
#include "loading/stream.h"
#include "loading/deflate.h"
#include "loading/package_reader.h"
#include "loading/zip_reader.h"
#include "loading/wrapped_zip.h"

#endif
