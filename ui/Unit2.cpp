#include "ui/Unit2.h"

#include <windows.h>

#include <shellapi.h>

#include <string_view>

#include "base/wide_text.h"
#include "morvelin_version.h"
#include "ui/interface_font.h"

namespace ui {

using toolkit::TFontStyle;
using toolkit::TScrollStyle;
using toolkit::TShiftState;

TForm2* Form2 = nullptr;

namespace {

// The maker's details. Each link target is its label's caption followed by "/".
constexpr char kAuthor[] = "Автор: Иванов И. И.";
constexpr char kEmail[] = "E-mail: ivanov@example.com";
constexpr char kFirstLink[] = "http://www.example.com";
constexpr char kFirstLinkTarget[] = "http://www.example.com/";
constexpr char kSecondLink[] = "http://www.example.org";
constexpr char kSecondLinkTarget[] = "http://www.example.org/";

constexpr bool IsLinkTarget(std::string_view target, std::string_view caption)
{
    return target.size() == caption.size() + 1 && target.starts_with(caption) &&
           target.ends_with('/');
}
static_assert(IsLinkTarget(kFirstLinkTarget, kFirstLink));
static_assert(IsLinkTarget(kSecondLinkTarget, kSecondLink));

// The window's version text is fixed; a new project version has to be written here as well.
constexpr char kVersionLabel[] = "Версия 1.0";
static_assert(std::string_view(kVersionLabel) == "Версия " MORVELIN_VERSION_TEXT,
              "the About window's version label differs from the project version");

constexpr char kDescription[] =
    "Программа позволяет вставлять определенный набор символов, \r\n"
    "после необходимого по счету символа в каждое слово \r\n"
    "предоставленное в столбик";

constexpr char kPaymentDetails[] =
    "Пример-Деньги: 410000000000000\r\n"
    "\r\n"
    "Изменение программы и дополнительный функционал \r\n"
    "возможен за дополнительную оплату!\r\n"
    "\r\n"
    "Реквизиты банка получателя:\r\n"
    "АО «Пример-Банк»\r\n"
    "БИК 044500000\r\n"
    "к/с 30101810000000000000 в Главном управлении Примерного \r\n"
    "округа\r\n"
    "ИНН 7700000000\r\n"
    "КПП 770000000\r\n"
    "ОКАТО 45000000000\r\n"
    "Номер счета 40817810000000000000\r\n"
    "Получатель: Иванов Иван Иванович";

// Asks the shell to open a web address; what becomes of it is the shell's business, so the
// result is not looked at.
void OpenLink(HWND owner, const char* target)
{
    const std::wstring address = base::ToWide(target);
    ShellExecuteW(owner, L"open", address.c_str(), nullptr, nullptr, SW_SHOW);
}

void Underline(toolkit::TLabel& label) { label.Font().SetStyle({TFontStyle::fsUnderline}); }

void RemoveUnderline(toolkit::TLabel& label)
{
    toolkit::TFontStyles style = label.Font().Style();
    style.Exclude(TFontStyle::fsUnderline);
    label.Font().SetStyle(style);
}

void MakeLink(toolkit::TLabel& label)
{
    label.SetParentFont(false);
    label.Font().SetColor(toolkit::clBlue);
    label.SetCursor(toolkit::TCursor::crHandPoint);
}

}  // namespace

TForm2::TForm2()
    : TForm({.className = L"TForm2",
             .caption = "О программе",
             .left = 500,
             .top = 207,
             .clientWidth = 394,
             .clientHeight = 290,
             .borderStyle = toolkit::TFormBorderStyle::bsDialog,
             .borderIcons = {.SystemMenu = true, .Minimize = true, .Maximize = false},
             .defaultMonitor = toolkit::TDefaultMonitor::dmActiveForm}),
      Label1(*this, {8, 8, 68, 13}, "О программе"),
      Memo1(*this, {8, 24, 377, 57}, 0, TScrollStyle::ssVertical, true, kDescription),
      Label2(*this, {8, 96, 109, 13}, kAuthor),
      Label3(*this, {8, 112, 134, 13}, kEmail),
      Label4(*this, {8, 128, 29, 13}, "Web: "),
      Label5(*this, {40, 128, 110, 13}, kFirstLink),
      Label6(*this, {232, 112, 149, 13}, "Дата обновления: 01.12.2012"),
      Label7(*this, {328, 96, 55, 13}, kVersionLabel),
      Label8(*this, {40, 144, 123, 13}, kSecondLink),
      Label9(*this, {8, 176, 119, 13}, "Поблагодарить автора:"),
      Memo2(*this, {8, 192, 377, 89}, 1, TScrollStyle::ssVertical, true, kPaymentDetails)
{
    UseInterfaceFont(Font());
    Label1.SetFocusControl(Memo1);
    Label9.SetFocusControl(Memo2);
    MakeLink(Label5);
    MakeLink(Label8);
    Label5.OnClick = [this](TObject* sender) { Label5Click(sender); };
    Label5.OnMouseMove = [this](TObject* sender, TShiftState shift, int x, int y) {
        Label5MouseMove(sender, shift, x, y);
    };
    Label5.OnMouseLeave = [this](TObject* sender) { Label5MouseLeave(sender); };
    Label8.OnClick = [this](TObject* sender) { Label8Click(sender); };
    Label8.OnMouseMove = [this](TObject* sender, TShiftState shift, int x, int y) {
        Label8MouseMove(sender, shift, x, y);
    };
    Label8.OnMouseLeave = [this](TObject* sender) { Label8MouseLeave(sender); };
}

void TForm2::Label5Click(TObject* /*Sender*/) { OpenLink(Handle(), kFirstLinkTarget); }

void TForm2::Label5MouseLeave(TObject* /*Sender*/) { RemoveUnderline(Label5); }

void TForm2::Label5MouseMove(TObject* /*Sender*/, TShiftState /*Shift*/, int /*X*/, int /*Y*/)
{
    Underline(Label5);
}

void TForm2::Label8Click(TObject* /*Sender*/) { OpenLink(Handle(), kSecondLinkTarget); }

void TForm2::Label8MouseLeave(TObject* /*Sender*/) { RemoveUnderline(Label8); }

void TForm2::Label8MouseMove(TObject* /*Sender*/, TShiftState /*Shift*/, int /*X*/, int /*Y*/)
{
    Underline(Label8);
}

}  // namespace ui
