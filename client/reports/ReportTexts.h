/*
 * Declares the report messages as pairs of string literals, a lookup key and a built-in text, and
 * the two functions that set the language and turn a pair into a QString. The constants are shared
 * by the files that include the header and need no set-up at program start. Many texts are
 * fragments meant to be put into another: a template fault becomes the %2 of AtLine, an expression
 * fault the %1 of AtCharacter. A fault in an expression can thus be wrapped twice, first with its
 * character, then with its template line.
 */
#pragma once

// The texts of the report engine and of the report runs: template faults, report faults, export
// and unattended-run problems. Each has a key of section "ReportMessages" of the client's language
// files; the English text is the built-in default. %1, %2... stand for the values.

#include <QString>

#include <functional>
#include <optional>

namespace ats::reports {

// Holds two plain pointers to string literals, so it owns nothing and can be constexpr. Code that
// makes a QString of builtIn must decode it as UTF-8, because DesignerLine holds Cyrillic letters.
struct ReportText {
    // Has to match the entry in the language files letter for letter; a key that is not found
    // there falls back to builtIn.
    const char* key;
    // The place markers are numbered, so a translation may put %2 before %1 where its grammar
    // needs that, but it has to keep the meaning of each number.
    const char* builtIn;
};

namespace rt {
// Where a fault is: the template line, then the fault.
inline constexpr ReportText AtLine{"RTAtLine", "line %1: %2"};
// Template faults.
inline constexpr ReportText NotANumber{"RTNotANumber", "%1: \"%2\" is not a number of zero or more"};
// The hash sign and the six hex digits are template syntax, not prose, and stay the same in a
// translation.
inline constexpr ReportText NotAColour{"RTNotAColour", "\"%1\" is not a colour (#rrggbb)"};
inline constexpr ReportText UnclosedBracket{"RTUnclosedBracket", "\"[\" without \"]\""};
// Takes exactly one value. QString::arg also reads the sample's "%8" as a place marker, so a
// second value would land there and turn "%8.2f" into the value followed by ".2f".
inline constexpr ReportText NotANumberFormat{"RTNotANumberFormat",
                                             "\"%1\" is not a number format (%8.2f, %d, ...)"};
inline constexpr ReportText TextNeedsColon{"RTTextNeedsColon", "a text item needs \":\" before its content"};
// The three words are what a template author types, so they stay untranslated.
inline constexpr ReportText BadAlign{"RTBadAlign", "align is left, center or right, not \"%1\""};
// The same four letters that TextItem::borders holds.
inline constexpr ReportText BadBorder{"RTBadBorder", "border takes the sides t, b, l and r"};
inline constexpr ReportText UnknownTextAttribute{"RTUnknownTextAttribute", "unknown text attribute \"%1\""};
// A zero x is a valid left edge, but a zero w is refused; zero is also what TextItem::w holds
// before anything is read into it.
inline constexpr ReportText TextNeedsXW{"RTTextNeedsXW", "a text item needs x= and a w= above zero"};
inline constexpr ReportText BadPage{"RTBadPage", "Page is A3, A4, A5, Letter or WIDTHxHEIGHT, not \"%1\""};
// This and PageHeight are noun phrases rather than messages. They fit the %1 of NotANumber: page
// width: "abc" is not a number of zero or more.
inline constexpr ReportText PageWidth{"RTPageWidth", "page width"};
inline constexpr ReportText PageHeight{"RTPageHeight", "page height"};
inline constexpr ReportText BadQueryName{"RTBadQueryName",
                                         "a query needs a name of letters, digits and \"_\""};
inline constexpr ReportText SecondQuery{"RTSecondQuery", "a second query named %1"};
inline constexpr ReportText UnknownBand{"RTUnknownBand", "unknown band \"%1\""};
// Not a text for group bands, which may occur several times: TooManyFooters compares their
// numbers.
inline constexpr ReportText SecondBand{"RTSecondBand", "a second %1 band"};
inline constexpr ReportText TextBeforeSection{
    "RTTextBeforeSection", "text before the first section ([Report], [Query name], [Band type])"};
inline constexpr ReportText NotASetting{"RTNotASetting",
                                        "\"%1\" is neither \"name = value\" nor a Text item"};
inline constexpr ReportText BadOrientation{"RTBadOrientation", "Orientation is Portrait or Landscape"};
inline constexpr ReportText BadMargins{"RTBadMargins",
                                       "Margins are one value or four (left top right bottom)"};
inline constexpr ReportText BadFont{"RTBadFont", "Font is \"family, size\""};
inline constexpr ReportText UnknownReportSetting{"RTUnknownReportSetting", "unknown report setting \"%1\""};
inline constexpr ReportText UnknownBandSetting{"RTUnknownBandSetting", "unknown band setting \"%1\""};
// Concerns a section as a whole, not one wrong line in it, as do the missing MasterData band,
// Dataset and Key below.
inline constexpr ReportText QueryWithoutSql{"RTQueryWithoutSql", "the query %1 has no SQL"};
inline constexpr ReportText NoMasterData{"RTNoMasterData", "the template has no MasterData band"};
inline constexpr ReportText MasterNeedsDataset{"RTMasterNeedsDataset",
                                               "the MasterData band needs Dataset = name"};
inline constexpr ReportText GroupNeedsKey{"RTGroupNeedsKey", "a GroupHeader band needs Key = expression"};
// Fewer footers than headers are accepted. Two GroupHeader bands with one GroupFooter pass this
// rule; two with three do not.
inline constexpr ReportText TooManyFooters{"RTTooManyFooters",
                                           "more GroupFooter bands than GroupHeader bands"};
// Both heights are in the template's own unit, millimetres for banded templates and lines for
// plain text.
inline constexpr ReportText BandTooHigh{"RTBandTooHigh", "the band is higher than the page"};
inline constexpr ReportText CannotRead{"RTCannotRead", "cannot read %1: %2"};
// Expression faults.
inline constexpr ReportText AtCharacter{"RTAtCharacter", "%1 at character %2 of \"%3\""};
// Like the other expression faults, a fragment without a full stop, because AtCharacter goes on
// after it with the position and the expression.
inline constexpr ReportText Unexpected{"RTUnexpected", "unexpected \"%1\""};
inline constexpr ReportText UnclosedName{"RTUnclosedName", "unclosed name"};
inline constexpr ReportText NameOrValueExpected{"RTNameOrValueExpected", "a name or value expected"};
inline constexpr ReportText EndsTooEarly{"RTEndsTooEarly", "the expression ends too early"};
inline constexpr ReportText ParenthesisExpected{"RTParenthesisExpected", "\")\" expected"};
inline constexpr ReportText UnclosedText{"RTUnclosedText", "unclosed text"};
inline constexpr ReportText NoNumber{"RTNoNumber", "\"%1\" is no number"};
inline constexpr ReportText CommaExpected{"RTCommaExpected", "\",\" or \")\" expected"};
inline constexpr ReportText ArgumentCount{"RTArgumentCount", "%1 takes %2 argument(s)"};
// COUNT has a text of its own because ArgumentCount names a single number and cannot say "none or
// one".
inline constexpr ReportText CountArguments{"RTCountArguments", "COUNT takes no or one argument"};
inline constexpr ReportText UnknownFunction{"RTUnknownFunction", "unknown function %1"};
// Report faults.
inline constexpr ReportText NoDataset{"RTNoDataset", "there is no dataset %1"};
inline constexpr ReportText NoField{"RTNoField", "the dataset %1 has no field %2"};
inline constexpr ReportText UnknownName{"RTUnknownName", "unknown name %1"};
// %2 is the bare field name; the leading "-" of an entry in Band::sort only asks for descending
// order.
inline constexpr ReportText NoSortField{"RTNoSortField", "the dataset %1 has no field %2 to sort by"};
inline constexpr ReportText QueryWithoutDatabase{"RTQueryWithoutDatabase",
                                                 "the query %1 cannot run here (no database)"};
// The colon is part of the text, so %2 takes the variable's name without it.
inline constexpr ReportText NotAVariable{"RTNotAVariable",
                                         "the query %1 uses :%2, which is no report variable"};
// Runs of reports.
inline constexpr ReportText TemplateUnusable{"RTTemplateUnusable", "The template %1 cannot be used: %2"};
// From here on, texts that begin with a capital are whole sentences; those in lower case are
// reasons to put after a colon.
inline constexpr ReportText TemplateFailed{"RTTemplateFailed", "The template %1 cannot be run: %2"};
inline constexpr ReportText QueryFailed{"RTQueryFailed", "The template's query failed (see the message)."};
inline constexpr ReportText CannotWrite{"RTCannotWrite", "Cannot write %1: %2"};
// A reason for the %2 of CannotWrite, as ReadOnlyFile is: Cannot write C.pdf: the file is
// read-only.
inline constexpr ReportText PdfNotStarted{"RTPdfNotStarted", "the PDF writer did not start"};
inline constexpr ReportText ReadOnlyFile{"RTReadOnlyFile", "the file is read-only"};
inline constexpr ReportText WorkbookNotStarted{"RTWorkbookNotStarted", "the workbook could not be started"};
inline constexpr ReportText PrinterNotStarted{"RTPrinterNotStarted", "The printer could not be started."};
// Tells the user that nothing was exported, so it fits only where the format is checked before any
// output is made.
inline constexpr ReportText UnknownFormat{
    "RTUnknownFormat", "Unknown export format \"%1\"; nothing was exported. Known formats: %2"};
inline constexpr ReportText ExportRefused{"RTExportRefused",
                                          "The report was not exported: the database refused the query."};
inline constexpr ReportText MailWithoutReport{
    "RTMailWithoutReport", "The mail was not sent: the report it was to carry could not be exported."};
inline constexpr ReportText MailNotSent{"RTMailNotSent", "The mail to %1 was not sent: %2"};
// Fits only a failure ahead of the first export or mail, since it says that neither took place.
inline constexpr ReportText LogNotOpened{"RTLogNotOpened",
                                         "The call log could not be opened: nothing was exported or mailed."};
// The designer's fault line (a window text: Russian built in, as the windows' captions are).
inline constexpr ReportText DesignerLine{"RTDesignerLine", "Строка %1: %2"};
} // namespace rt

// The text in the language in use (the values still to fill in).
QString reportMessage(const ReportText& text);

// Takes the texts of the language in use: lookup gives the text of a key of section
// "ReportMessages", or nothing (the built-in text then). Without a lookup the built-in texts hold.
// Safe while reports run on other threads.
void useReportLanguage(const std::function<std::optional<QString>(const char* key)>& lookup);

} // namespace ats::reports
