#pragma once
// The screens the window tests check: a small netbook, a laptop, a full-HD desktop and a 4K
// desktop with its font scaled, each with the desktop's font size.
#include <QSize>

namespace lumivex::test {

struct Screen {
    QSize size;
    int pointSize;
};

inline const Screen kScreens[] = {
    {{1024, 600}, 10},
    {{1366, 768}, 10},
    {{1920, 1080}, 10},
    {{3840, 2160}, 20},
};

}  // namespace lumivex::test
