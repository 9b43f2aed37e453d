#pragma once

// Tests and benchmarks reach a window's controls as users' tools do: by objectName.

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QtGlobal>

// The child of `window`, at any depth, named `name` and of type T (or derived from it). A
// missing control stops the program at once with a message naming it, instead of a null
// pointer failing somewhere later.
template <class T>
T* Control(const QObject& window, const char* name) {
  T* control = window.findChild<T*>(QString::fromLatin1(name));
  if (!control)
    qFatal("%s has no control named \"%s\" of type %s", window.metaObject()->className(), name,
           T::staticMetaObject.className());
  return control;
}
