// TREEVAL_API marks what the shared libraries export: the classes and free
// functions of the public headers. Everything else in them is built hidden,
// so a library's private rooms can change without breaking a program.
#ifndef TREEVAL_EXPORT_H
#define TREEVAL_EXPORT_H

#if defined(__GNUC__)
#define TREEVAL_API __attribute__((visibility("default")))
#else
#define TREEVAL_API
#endif

#endif
