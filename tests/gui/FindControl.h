#pragma once
// Tests reach the window's controls by their object names, as a person reaches them by what they
// show: never through the classes' members.
#include <gtest/gtest.h>

#include <QObject>
#include <QString>
#include <stdexcept>
#include <string>

// The control named `name` of type T under root. A missing one fails the test and ends it here
// (gtest reports the exception), so no test goes on with a control it never had. Call it from
// the test's own code, not from inside a Qt event handler.
template <typename T>
T* Find(const QObject* root, const char* name) {
  T* found = root ? root->findChild<T*>(QString::fromLatin1(name)) : nullptr;
  if (!found) {
    const std::string what = std::string("no ") + T::staticMetaObject.className() + " named \"" +
                             name + "\" in the window";
    ADD_FAILURE() << what;
    throw std::runtime_error(what);
  }
  return found;
}
