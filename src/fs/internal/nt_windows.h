// What the Windows walk and file reading take from ntdll beyond what MinGW's <winternl.h>
// declares: the status codes they act on. (<ntstatus.h> cannot be included beside
// <windows.h>, which defines a few of the same names as plain numbers.)
#pragma once

#include <windows.h>
#include <winternl.h>

namespace ostrevo::fs::internal {

inline constexpr NTSTATUS kStatusNoMemory = static_cast<NTSTATUS>(0xC0000017);
inline constexpr NTSTATUS kStatusInsufficientResources = static_cast<NTSTATUS>(0xC000009A);

}  // namespace ostrevo::fs::internal
