#include "terminalprogress.h"

#include <algorithm>
#include <cstdio>

TerminalProgress::~TerminalProgress()
{
    if (drawn)
        std::fputc('\n', stderr);
}

void TerminalProgress::progress(int value)
{
    value = std::min(value, 100);
    if (!show || value == last)
        return;
    last = value;
    drawn = true;
    const int filled = value * 40 / 100;
    std::fprintf(stderr, "\r[%.*s%.*s] %3d%%", filled, "########################################", 40 - filled,
                 "                                        ", value);
    std::fflush(stderr);
}
