#include <windows.h>
#include <winternl.h>

#include <cstdint>
#include <memory>
#include <new>

#include "fs/internal/handle_windows.h"
#include "fs/internal/nt_windows.h"
#include "fs/internal/walk_platform.h"
#include "fs/internal/walk_windows.h"
#include "fs/internal/wide_windows.h"
#include "fs/path.h"
#include "fs/walk.h"

namespace ostrevo::fs::internal {
namespace {

// Shared with every other opener, so that a folder or file another program holds open, or is
// renaming or deleting, can still be walked and read.
constexpr ULONG kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

constexpr ACCESS_MASK kFolderAccess = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE;

// The listing reads straight into this: 64 KiB is as much as a network share answers at once.
constexpr std::size_t kListingBytes = std::size_t{64} * 1024;

HANDLE handleOf(const Folder& folder) { return toHandle(folder.handle()); }

EntryType typeOfAttributes(DWORD attrs) {
  return (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryType::kDirectory : EntryType::kFile;
}

EntryType typeOfListed(const FILE_ID_BOTH_DIR_INFO& e) {
  if (isLinkListing(e.FileAttributes, e.EaSize)) return EntryType::kLink;
  return typeOfAttributes(e.FileAttributes);
}

// What an open handle is; a link only where the open stopped at one.
std::optional<EntryType> typeOfHandle(HANDLE h) {
  const std::optional<FILE_ATTRIBUTE_TAG_INFO> info = attributesOf(h);
  if (!info) return std::nullopt;
  if (isLinkListing(info->FileAttributes, info->ReparseTag)) return EntryType::kLink;
  if ((info->FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return EntryType::kDirectory;
  // A link followed to a pipe or a device.
  return GetFileType(h) == FILE_TYPE_DISK ? EntryType::kFile : EntryType::kSpecial;
}

bool isDotOrDotDot(std::wstring_view name) { return name == L"." || name == L".."; }

// A listed name is one element. Relative to a handle, a separator in it would walk on into
// another folder, so a name holding one (Wine lists some Unix names that do) names nothing.
bool isOneElement(std::wstring_view name) {
  constexpr std::size_t kLongestName = 0x7FFF;  // what an NT name's byte count can hold
  return !name.empty() && name.size() <= kLongestName && !isDotOrDotDot(name) &&
         name.find_first_of(std::wstring_view(L"\\/\0", 3)) == std::wstring_view::npos;
}

NTSTATUS openRelative(HANDLE folder, const std::wstring& name, ACCESS_MASK access, ULONG options,
                      FileHandle* out) {
  UNICODE_STRING ntName = ntString(name);
  // No OBJ_CASE_INSENSITIVE: the name is exactly as listed, and in a folder that tells letter
  // cases apart only that one is meant.
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &ntName, 0, folder, nullptr);
  IO_STATUS_BLOCK io;
  HANDLE h = nullptr;
  const NTSTATUS status =
      NtCreateFile(&h, access | SYNCHRONIZE, &attributes, &io, nullptr, 0, kShareAll, FILE_OPEN,
                   options | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
  if (NT_SUCCESS(status)) *out = FileHandle(h);
  return status;
}

OpenResult resultOf(NTSTATUS status) {
  if (NT_SUCCESS(status)) return OpenResult::kOpened;
  return isShortOfDescriptors(status) ? OpenResult::kShort : OpenResult::kFailed;
}

// The volume's serial and the file's index. Wine answers neither through
// GetFileInformationByHandle for a handle whose Unix path is longer than Linux takes, but does
// tell the index; the serial is then left 0. That tells as much: whatever is opened again
// relative to a held folder lies on its volume, since mount points are links and never gone
// through, and the same folder is asked about at the same depth each time.
std::optional<FolderId> idOf(HANDLE h) {
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandle(h, &info) != 0) {
    return FolderId{info.dwVolumeSerialNumber,
                    (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
  }
  FILE_INTERNAL_INFORMATION internal;
  IO_STATUS_BLOCK io;
  if (!NT_SUCCESS(
          NtQueryInformationFile(h, &io, &internal, sizeof internal, FileInternalInformation))) {
    return std::nullopt;
  }
  return FolderId{0, static_cast<std::uint64_t>(internal.IndexNumber.QuadPart)};
}

bool sameFile(HANDLE a, HANDLE b) {
  const std::optional<FolderId> x = idOf(a);
  return x && x == idOf(b);
}

OpenResult adopt(FileHandle h, std::shared_ptr<Folder>* out) {
  try {
    *out = std::make_shared<Folder>(reinterpret_cast<std::intptr_t>(h.get()));
  } catch (const std::bad_alloc&) {
    return OpenResult::kShort;  // the folder was never made, so h closes the handle
  }
  h.release();
  return OpenResult::kOpened;
}

}  // namespace

bool isLinkListing(DWORD attributes, DWORD reparseTag) {
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return false;
  return reparseTag == 0 || IsReparseTagNameSurrogate(reparseTag);
}

std::optional<FILE_ATTRIBUTE_TAG_INFO> attributesOf(HANDLE h) {
  FILE_ATTRIBUTE_TAG_INFO info;
  if (GetFileInformationByHandleEx(h, FileAttributeTagInfo, &info, sizeof info) == 0) {
    return std::nullopt;
  }
  return info;
}

OpenResult openInFolder(HANDLE folder, std::string_view name, ACCESS_MASK access, ULONG options,
                        bool followLink, FileHandle* out) {
  const std::wstring wide = toWide(name);
  if (!isOneElement(wide)) return OpenResult::kFailed;
  if (followLink) return resultOf(openRelative(folder, wide, access, options, out));
  FileHandle h;
  const NTSTATUS status = openRelative(folder, wide, access | FILE_READ_ATTRIBUTES,
                                       options | FILE_OPEN_REPARSE_POINT, &h);
  if (!NT_SUCCESS(status)) return resultOf(status);
  const std::optional<FILE_ATTRIBUTE_TAG_INFO> info = attributesOf(h.get());
  if (!info || isLinkListing(info->FileAttributes, info->ReparseTag)) return OpenResult::kFailed;
  if ((info->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    // Opened at the reparse point itself, a compressed or cloud file reads as its stub.
    FileHandle through;
    const NTSTATUS again =
        openRelative(folder, wide, access | FILE_READ_ATTRIBUTES, options, &through);
    if (!NT_SUCCESS(again)) return resultOf(again);
    // A link put in its place since would have led elsewhere.
    if (!sameFile(h.get(), through.get())) return OpenResult::kFailed;
    h = std::move(through);
  }
  *out = std::move(h);
  return OpenResult::kOpened;
}

Folder::~Folder() { CloseHandle(toHandle(handle_)); }

bool isShortOfDescriptors(std::int64_t error) {
  // Status codes and system error codes do not overlap, so either may be asked about, and a
  // status code as a signed or an unsigned number.
  switch (static_cast<std::uint32_t>(error)) {
    case static_cast<std::uint32_t>(kStatusInsufficientResources):
    case static_cast<std::uint32_t>(kStatusNoMemory):
    case ERROR_NO_SYSTEM_RESOURCES:
    case ERROR_TOO_MANY_OPEN_FILES:
    case ERROR_NOT_ENOUGH_MEMORY:
      return true;
    default:
      return false;
  }
}

OpenResult openFolderByPath(const std::string& path, std::shared_ptr<Folder>* out) {
  if (path.empty() || hasNul(path)) return OpenResult::kFailed;
  // Links followed: FILE_FLAG_OPEN_REPARSE_POINT left out.
  FileHandle h(CreateFileW(toWidePath(path).c_str(), kFolderAccess, kShareAll, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h.valid()) {
    return isShortOfDescriptors(GetLastError()) ? OpenResult::kShort : OpenResult::kFailed;
  }
  const std::optional<FILE_ATTRIBUTE_TAG_INFO> info = attributesOf(h.get());
  if (!info || (info->FileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return OpenResult::kFailed;
  return adopt(std::move(h), out);
}

OpenResult openChildFolder(const Folder& parent, const std::string& name,
                           std::shared_ptr<Folder>* out) {
  FileHandle h;
  const OpenResult opened = openInFolder(handleOf(parent), name, kFolderAccess, FILE_DIRECTORY_FILE,
                                         /*followLink=*/false, &h);
  if (opened != OpenResult::kOpened) return opened;
  return adopt(std::move(h), out);
}

// NT names have no "..": a folder let go is found again from one above it.
OpenResult openParentFolder(const Folder& /*folder*/, std::shared_ptr<Folder>* /*out*/) {
  return OpenResult::kFailed;
}

bool listFolder(const Folder& folder, std::vector<DirEntry>& out) {
  // The entries are 8-byte aligned within it. Made for each folder: beside the calls that open
  // and list it, the allocation costs nothing, and a buffer kept per thread would need its
  // destructor registered at thread exit, which imports more from the system.
  const auto buf =
      std::make_unique_for_overwrite<std::uint64_t[]>(kListingBytes / sizeof(std::uint64_t));
  // The directory information with ids is the one Windows 7 has; it reports a reparse point's
  // tag as a listing by name does.
  FILE_INFO_BY_HANDLE_CLASS what = FileIdBothDirectoryRestartInfo;
  for (;;) {
    if (GetFileInformationByHandleEx(handleOf(folder), what, buf.get(), kListingBytes) == 0) {
      // The end; or, on the first call, a folder without even "." and "..", as a drive's root
      // may be.
      const DWORD error = GetLastError();
      if (error == ERROR_NO_MORE_FILES || error == ERROR_FILE_NOT_FOUND) return true;
      return !out.empty();  // entries read before an error are kept
    }
    what = FileIdBothDirectoryInfo;
    const auto* at = reinterpret_cast<const unsigned char*>(buf.get());
    for (;;) {
      const auto* e = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(at);
      const std::wstring_view name(e->FileName, e->FileNameLength / sizeof(wchar_t));
      if (!isDotOrDotDot(name)) out.push_back(DirEntry{toUtf8(name), typeOfListed(*e)});
      if (e->NextEntryOffset == 0) break;
      at += e->NextEntryOffset;
    }
  }
}

std::optional<FolderId> folderId(const Folder& folder) { return idOf(handleOf(folder)); }

std::optional<EntryType> entryTypeAt(const Folder& folder, const std::string& name,
                                     bool followLink) {
  const std::wstring wide = toWide(name);
  if (!isOneElement(wide)) return std::nullopt;
  FileHandle h;
  const ULONG options = followLink ? 0 : FILE_OPEN_REPARSE_POINT;
  if (!NT_SUCCESS(openRelative(handleOf(folder), wide, FILE_READ_ATTRIBUTES, options, &h))) {
    return std::nullopt;
  }
  return typeOfHandle(h.get());
}

std::optional<EntryType> entryTypeByPath(const std::string& path) {
  if (path.empty() || hasNul(path)) return std::nullopt;
  const std::optional<DWORD> attrs = attributesFollowingLinks(toWidePath(path));
  if (!attrs) return std::nullopt;
  return typeOfAttributes(*attrs);
}

}  // namespace ostrevo::fs::internal
