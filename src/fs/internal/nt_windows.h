// What the Windows walk and file reading take from ntdll beyond what MinGW's <winternl.h>
// declares: the status codes they act on (<ntstatus.h> cannot be included beside <windows.h>,
// which defines a few of the same names as plain numbers), and the counted string a name
// relative to a folder's handle is given to NtCreateFile as.
#pragma once

#include <windows.h>
#include <winternl.h>

#include <string>

namespace ostrevo::fs::internal {

inline constexpr NTSTATUS kStatusNoMemory = static_cast<NTSTATUS>(0xC0000017);
inline constexpr NTSTATUS kStatusInsufficientResources = static_cast<NTSTATUS>(0xC000009A);

// name as NtCreateFile takes it; name must outlive it and hold fewer than 32,768 units, as
// every name a listing gives does.
inline UNICODE_STRING ntString(const std::wstring& name) {
  UNICODE_STRING s;
  // NtCreateFile only reads it, but the structure has no const.
  s.Buffer = const_cast<wchar_t*>(name.c_str());
  s.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  s.MaximumLength = s.Length;
  return s;
}

}  // namespace ostrevo::fs::internal
