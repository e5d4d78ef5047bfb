// The shared library `app` consists of the static layers linked whole; the
// engine entry joins it with the application shell.
