#include "ui/Unit1.h"

#include <new>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/line_insertion.h"
#include "toolkit/busy_cursor.h"
#include "ui/Unit2.h"
#include "ui/interface_font.h"

namespace ui {

using toolkit::TScrollStyle;

TForm1* Form1 = nullptr;

TForm1::TForm1()
    : TForm({.className = L"TForm1",
             .caption = "Морвелин",
             .left = 497,
             .top = 237,
             .clientWidth = 399,
             .clientHeight = 222,
             .borderStyle = toolkit::TFormBorderStyle::bsSingle,
             .borderIcons = {.SystemMenu = true, .Minimize = true, .Maximize = false}}),
      Label1(*this, {8, 8, 175, 13}, "Число, после которого вставляем"),
      Edit1(*this, {8, 24, 185, 21}, 0),
      Button1(*this, {8, 168, 89, 25}, 1, "Обработать"),
      Label2(*this, {8, 56, 123, 13}, "Список слов (в столбик)"),
      Label3(*this, {208, 56, 52, 13}, "Результат"),
      Memo1(*this, {8, 72, 185, 89}, 2, TScrollStyle::ssBoth, false),
      Memo2(*this, {208, 72, 185, 89}, 3, TScrollStyle::ssBoth, false),
      Button2(*this, {208, 168, 89, 25}, 4, "Скопировать"),
      Button3(*this, {304, 168, 89, 25}, 5, "Очистить"),
      StatusBar1(*this, {0, 203, 399, 19}),
      Label4(*this, {208, 8, 78, 13}, "Что добавляем"),
      Edit2(*this, {208, 24, 185, 21}, 7),
      Button4(*this, {104, 168, 89, 25}, 8, "О программе")
{
    UseInterfaceFont(Font());
    Label1.SetFocusControl(Edit1);
    Label2.SetFocusControl(Memo1);
    Label3.SetFocusControl(Memo2);
    Label4.SetFocusControl(Edit2);
    Button1.OnClick = [this](TObject* sender) { Button1Click(sender); };
    Button2.OnClick = [this](TObject* sender) { Button2Click(sender); };
    Button3.OnClick = [this](TObject* sender) { Button3Click(sender); };
    Button4.OnClick = [this](TObject* sender) { Button4Click(sender); };
}

// A list may be millions of lines long, so each form of it lives no longer than needed: the
// input in UTF-8 until the insertion is done, the result in UTF-8 until it is converted, and
// that until the output box has taken it.
void TForm1::Button1Click(TObject* /*Sender*/)
{
    const toolkit::TBusyCursor busy;
    std::string output;
    try {
        // The input box's lines into the output box's text, by clusters, as a reader counts; a
        // lone surrogate the boxes may hold is one of them.
        core::InsertIntoLines(core::CrLfLines(Memo1.Text()), Edit1.Text(), Edit2.Text(),
                              core::CrLfTextSink(output), core::CharacterRule::Clusters,
                              base::utf8::Surrogates::Accept);
    } catch (const std::bad_alloc&) {
        throw;  // out of memory: both boxes keep what they had
    } catch (const std::length_error&) {
        // A result longer than a string can be, as a long insertion on a 32-bit system may make:
        // that is running out of memory too, and the boxes keep what they had.
        throw std::bad_alloc();
    } catch (...) {
        Memo2.SetText(std::move(output));  // the lines made before the failure
        throw;
    }
    Memo2.SetText(std::move(output));
    StatusBar1.SetSimpleText("Информация обработана");
}

void TForm1::Button2Click(TObject* /*Sender*/)
{
    const toolkit::TBusyCursor busy;
    Memo2.SelectAll();
    Memo2.CopyToClipboard();
    StatusBar1.SetSimpleText("Информация скопирована в буфер");
}

void TForm1::Button3Click(TObject* /*Sender*/)
{
    const toolkit::TBusyCursor busy;
    Edit1.Clear();
    Edit2.Clear();
    Memo1.Clear();
    Memo2.Clear();
    StatusBar1.SetSimpleText("Форма очищена");
}

void TForm1::Button4Click(TObject* /*Sender*/) { Form2->Show(); }

}  // namespace ui
