#pragma once

namespace pelorin {

// The decimal separator of the user's locale (LC_ALL, LC_NUMERIC, LANG);
// "." in the C locale or when the locale named there is not installed. The
// one place that decides it, for the window and the tool alike.
char LocaleDecimalSeparator();

}  // namespace pelorin
