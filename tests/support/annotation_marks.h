// Where the marks of the fixture annotations.pdf stand: one a page, each page
// 200 x 200 points, so one pixel a point at dpi 300, the top row first.
#pragma once

namespace testenv {

struct AnnotationMark {
    int page;
    const char* kind;
    int x0, y0, x1, y1;  // points from the bottom-left corner
};

inline constexpr AnnotationMark kAnnotationMarks[] = {
    {0, "highlight", 40, 80, 160, 120},
    {1, "stamp", 30, 30, 170, 170},
    {2, "filled text field", 20, 80, 180, 110},
    {3, "check box", 90, 90, 110, 110},
    {4, "text field without appearance", 20, 80, 180, 110},
};

}  // namespace testenv
