#include "dialog/progress_lines.h"

namespace ostrevo {

void ProgressLines::counting() { out_.write("\n  正在统计文件数量...\n"); }

void ProgressLines::nothingToSearch() {
  out_.write("  所选范围内没有可搜索的文件（类型不匹配或目录为空）\n");
}

// Each line begins with a carriage return, so that it overwrites the one before, and ends in
// four blanks that cover the tail of a longer one before it.
void ProgressLines::searching(std::int64_t processed, std::int64_t total, std::size_t results) {
  out_.write(console::format("\r  搜索进度: %lld/%lld (%.0f%%)  命中 %lld 处    ",
                             static_cast<long long>(processed), static_cast<long long>(total),
                             static_cast<double>(processed) * 100 / static_cast<double>(total),
                             static_cast<long long>(results)));
}

// 100% whatever the counts: files that appeared during the search may make processed exceed
// total.
void ProgressLines::finished(std::int64_t processed, std::int64_t total, std::size_t results) {
  out_.write(console::format("\r  搜索完成: %lld/%lld (100%%)  命中 %lld 处    \n",
                             static_cast<long long>(processed), static_cast<long long>(total),
                             static_cast<long long>(results)));
}

}  // namespace ostrevo
