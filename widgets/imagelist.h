#pragma once

#include <QIcon>

// The main window's image list: 13 icons of 16 x 16, addressed by index.
namespace imagelist {
constexpr int kCount = 13;
QIcon icon(int index);
// The program's icon (a white envelope with a green arrow).
QIcon programIcon();
}  // namespace imagelist
