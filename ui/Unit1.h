#pragma once

#include "toolkit/controls.h"
#include "toolkit/forms.h"

namespace ui {

// The main window: the position and insertion fields, the input and output boxes, the four
// commands and the status line.
class TForm1 : public toolkit::TForm {
public:
    TForm1();

    toolkit::TLabel Label1;
    toolkit::TEdit Edit1;
    toolkit::TButton Button1;
    toolkit::TLabel Label2;
    toolkit::TLabel Label3;
    toolkit::TMemo Memo1;
    toolkit::TMemo Memo2;
    toolkit::TButton Button2;
    toolkit::TButton Button3;
    toolkit::TStatusBar StatusBar1;
    toolkit::TLabel Label4;
    toolkit::TEdit Edit2;
    toolkit::TButton Button4;

    void Button3Click(toolkit::TObject* Sender);
    void Button2Click(toolkit::TObject* Sender);
    void Button1Click(toolkit::TObject* Sender);
    void Button4Click(toolkit::TObject* Sender);
};

extern TForm1* Form1;

}  // namespace ui
