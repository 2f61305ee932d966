#pragma once

#include <QIcon>

// The main window's image list: 15 icons of 16 x 16, addressed by index (13 and 14: the
// statuses of contacts a run passes over).
namespace imagelist {
constexpr int kCount = 15;
QIcon icon(int index);
// The program's icon (a white envelope with a green arrow).
QIcon programIcon();
}  // namespace imagelist
