/*
 * Builds the TForm1 main window from the program folder, then each of its eight dialogs, parented
 * to it and stored in its Form2 to Form9 fields. The one-line field rule is applied last, after
 * every window exists, so it reaches them all.
 */
#include "app/windows.h"

#include "about/tform9.h"
#include "app/onelinefield.h"
#include "app/tform1.h"
#include "contacts/tform2.h"
#include "contacts/tform4.h"
#include "contacts/tform6.h"
#include "contacts/tform7.h"
#include "contacts/tform8.h"
#include "mailing/tform3.h"
#include "settings/tform5.h"

ProgramWindows::ProgramWindows(const QString& programFolder)
    : m_main(std::make_unique<TForm1>(programFolder))
{
    TForm1* f = m_main.get();
    f->Form2 = new TForm2(f);
    f->Form3 = new TForm3(f);
    f->Form4 = new TForm4(f);
    f->Form5 = new TForm5(f);
    f->Form6 = new TForm6(f);
    f->Form7 = new TForm7(f);
    f->Form8 = new TForm8(f);
    f->Form9 = new TForm9(f);
    // Every one-line field of every window, whoever builds it.
    onelinefield::applyToAll(f);
}

ProgramWindows::~ProgramWindows() = default;
