/*
 * Converts names and paths between UTF-8 and the UTF-16 units Windows calls take, and reads
 * attributes through links. toWidePath builds on toWide, and its result can be handed to
 * attributesFollowingLinks.
 */
#include "fs/internal/wide_windows.h"

#include <windows.h>

#include "fs/internal/handle_windows.h"
#include "text/utf8.h"

namespace ostrevo::fs::internal {
namespace {

constexpr wchar_t kReplacement = 0xFFFD;

// Splits a code point above 0xFFFF into a surrogate pair: 0x1F600 less 0x10000 is 0xF600, giving
// 0xD83D and 0xDE00.
void appendUnit(std::wstring& out, char32_t cp) {
  if (cp >= 0x10000) {
    cp -= 0x10000;
    out.push_back(static_cast<wchar_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<wchar_t>(0xDC00 + (cp & 0x3FF)));
  } else {
    out.push_back(static_cast<wchar_t>(cp));
  }
}

}  // namespace

std::wstring toWide(std::string_view utf8) {
  std::wstring out;
  out.reserve(utf8.size());
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const std::size_t n = utf8.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = p[i];
    if (c < 0x80) {
      out.push_back(c);
      ++i;
      continue;
    }
    // Surrogates are not refused as the strict decoder does: they are how lone units come
    // back, so only the form of the sequence and its shortest length are checked.
    const std::size_t len = static_cast<std::size_t>(text::sequenceLength(c));
    // The mask keeps the lead byte's payload: for E4 BD A0, len is 3, 0xE4 & 0x0F is 4, and the
    // loop makes that 0x4F60.
    char32_t cp = c & (0x7F >> len);
    bool ok = len >= 2 && i + len <= n;
    for (std::size_t k = 1; ok && k < len; ++k) {
      ok = text::isContinuation(p[i + k]);
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    // E0 80 80 decodes to 0, whose shortest form is one byte, so it is refused. Only one byte is
    // then skipped, so a valid character right after a bad byte is still read.
    if (ok && text::encodedLength(cp) == static_cast<int>(len) && cp <= 0x10FFFF) {
      appendUnit(out, cp);
      i += len;
    } else {
      out.push_back(kReplacement);
      ++i;
    }
  }
  return out;
}

std::string toUtf8(std::wstring_view wide) {
  std::string out;
  out.reserve(wide.size() * 3);
  for (std::size_t i = 0; i < wide.size(); ++i) {
    char32_t cp = static_cast<char16_t>(wide[i]);
    // Only a high unit followed by a low one is joined; a lone surrogate goes on to appendUtf8
    // unchanged.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < wide.size()) {
      const char32_t low = static_cast<char16_t>(wide[i + 1]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    text::appendUtf8(out, cp);
  }
  return out;
}

// The "\\?\" prefix turns off the system's own path parsing, so GetFullPathNameW must first
// resolve "..", "/" and relative parts: C:\a\..\b becomes \\?\C:\b.
std::wstring toWidePath(std::string_view utf8Path) {
  std::wstring w = toWide(utf8Path);
  if (w.empty() || w.starts_with(L"\\\\?\\")) return w;
  std::wstring full(w.size() + MAX_PATH, L'\0');
  for (;;) {
    const DWORD n =
        GetFullPathNameW(w.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n == 0) return w;
    // On success n leaves out the terminator; when the buffer is too small it is the size needed,
    // terminator included, so the loop tries again with that.
    if (n < full.size()) {
      full.resize(n);
      break;
    }
    full.resize(n);
  }
  if (full.starts_with(L"\\\\.\\")) return full;  // a device path: leave it alone
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

// Gives nullopt when a link's target cannot be opened. FILE_FLAG_BACKUP_SEMANTICS is what lets
// CreateFileW open a folder.
std::optional<DWORD> attributesFollowingLinks(const std::wstring& widePath) {
  const DWORD attrs = GetFileAttributesW(widePath.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) return std::nullopt;
  if ((attrs & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return attrs;
  // The attributes are the link's own; a handle opened through it tells what it leads to.
  const FileHandle h(CreateFileW(widePath.c_str(), 0,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h.valid()) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandle(h.get(), &info) == 0) return std::nullopt;
  return info.dwFileAttributes;
}

}  // namespace ostrevo::fs::internal
