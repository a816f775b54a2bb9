#pragma once

#include "toolkit/controls.h"
#include "toolkit/forms.h"

namespace ui {

// The About window: what the program does, who made it, its version, and two web links.
class TForm2 : public toolkit::TForm {
public:
    TForm2();

    toolkit::TLabel Label1;
    toolkit::TMemo Memo1;
    toolkit::TLabel Label2;
    toolkit::TLabel Label3;
    toolkit::TLabel Label4;
    toolkit::TLabel Label5;
    toolkit::TLabel Label6;
    toolkit::TLabel Label7;
    toolkit::TLabel Label8;
    toolkit::TLabel Label9;
    toolkit::TMemo Memo2;

    void Label5Click(toolkit::TObject* Sender);
    void Label5MouseLeave(toolkit::TObject* Sender);
    void Label5MouseMove(toolkit::TObject* Sender, toolkit::TShiftState Shift, int X, int Y);
    void Label8Click(toolkit::TObject* Sender);
    void Label8MouseLeave(toolkit::TObject* Sender);
    void Label8MouseMove(toolkit::TObject* Sender, toolkit::TShiftState Shift, int X, int Y);
};

extern TForm2* Form2;

}  // namespace ui
