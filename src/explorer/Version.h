#pragma once

// The program's version as shown in the splash box and reported to the desktop. It is the
// version of the CMake project, which the build passes in as VESKORA_VERSION.
#ifndef VESKORA_VERSION
#error "VESKORA_VERSION is set by the build (src/platform/CMakeLists.txt)"
#endif
inline constexpr char kVeskoraVersion[] = VESKORA_VERSION;
