/*
 * Rewrites paths purely as text, taking separator and volume rules from the platform functions.
 * cleanPath does the main work in one left-to-right pass; joinPath feeds it the raw join, while
 * joinCleanDir appends directly where that gives the same result. baseName returns a view, so the
 * storage behind its argument must outlive the result.
 */
#include "fs/path.h"

#include "fs/internal/path_platform.h"

namespace ostrevo::fs {

using namespace internal;

std::string cleanPath(std::string_view p) {
  const std::size_t volLen = volumeNameLength(p);
  const std::string_view vol = p.substr(0, volLen);
  std::string_view rest = p.substr(volLen);
  if (rest.empty()) {
    // A UNC volume on its own is already clean; anything else empty means "here".
    if (volLen > 1 && isSeparator(p[0]) && isSeparator(p[1])) {
      std::string out(p);
      for (char& c : out) {
        if (isSeparator(c)) c = kSeparator;
      }
      return out;
    }
    // Keeps a bare drive relative: "C:" becomes "C:.", not the drive's root.
    return std::string(p) + ".";
  }

  const bool rooted = isSeparator(rest[0]);
  const std::size_t n = rest.size();
  std::string out;
  out.reserve(n + 1);
  std::size_t r = 0;
  std::size_t dotdot = 0;  // out is never cut back before this
  if (rooted) {
    out.push_back(kSeparator);
    r = dotdot = 1;
  }
  while (r < n) {
    if (isSeparator(rest[r]) || (rest[r] == '.' && (r + 1 == n || isSeparator(rest[r + 1])))) {
      ++r;  // a separator, or a "." element
    } else if (rest[r] == '.' && rest[r + 1] == '.' && (r + 2 == n || isSeparator(rest[r + 2]))) {
      r += 2;
      if (out.size() > dotdot) {
        // Cuts the last element together with its separator: for "a/b/../c", out shrinks from
        // "a/b" to "a", and "c" then adds its own separator.
        std::size_t w = out.size() - 1;
        while (w > dotdot && !isSeparator(out[w])) --w;
        out.resize(w);
      } else if (!rooted) {
        // Nothing is left to cancel, so the ".." stays and dotdot moves past it: "../../a" keeps
        // both.
        if (!out.empty()) out.push_back(kSeparator);
        out += "..";
        dotdot = out.size();
      }
    } else {
      // A rooted out already starts with its separator, so the first element must not add another.
      if ((rooted && out.size() != 1) || (!rooted && !out.empty())) out.push_back(kSeparator);
      for (; r < n && !isSeparator(rest[r]); ++r) out.push_back(rest[r]);
    }
  }
  if (out.empty()) out.push_back('.');
  std::string result(vol);
  for (char& c : result) {
    if (isSeparator(c)) c = kSeparator;
  }
  result += out;
  return result;
}

std::string joinPath(std::string_view dir, std::string_view name) {
  if (dir.empty()) return cleanPath(name);
  return cleanPath(joinRaw(dir, name));
}

std::string joinCleanDir(std::string_view cleanDir, std::string_view name) {
  // "." joins to the bare name, and a volume name may join without a separator; the
  // general rules know those.
  if (cleanDir.empty() || cleanDir.back() == '.' || volumeNameLength(cleanDir) == cleanDir.size()) {
    return joinPath(cleanDir, name);
  }
  std::string s;
  s.reserve(cleanDir.size() + 1 + name.size());
  s.append(cleanDir);
  if (!isSeparator(s.back())) s.push_back(kSeparator);
  s.append(name);
  return s;
}

bool hasNul(std::string_view p) { return p.find('\0') != std::string_view::npos; }

std::string_view baseName(std::string_view p) {
  if (p.empty()) return ".";
  while (!p.empty() && isSeparator(p.back())) p.remove_suffix(1);
  p = p.substr(volumeNameLength(p));
  std::size_t i = p.size();
  while (i > 0 && !isSeparator(p[i - 1])) --i;
  p = p.substr(i);
  // Only separators or a volume name were given; this view points at the constant, which outlives
  // the call.
  if (p.empty()) return std::string_view(&kSeparator, 1);
  return p;
}

}  // namespace ostrevo::fs
