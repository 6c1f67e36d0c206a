/****************************************************************************
** Meta object code from reading C++ file 'DirList.h'
**
** Created by: The Qt Meta Object Compiler version 68 (Qt 6.4.2)
**
** WARNING! All changes made in this file will be lost!
*****************************************************************************/

#include <memory>
#include "../../../../../src/listing/DirList.h"
#include <QtCore/qmetatype.h>
#if !defined(Q_MOC_OUTPUT_REVISION)
#error "The header file 'DirList.h' doesn't include <QObject>."
#elif Q_MOC_OUTPUT_REVISION != 68
#error "This file was generated using the moc from 6.4.2. It"
#error "cannot be used with the include files from this version of Qt."
#error "(The moc has changed too much.)"
#endif

#ifndef Q_CONSTINIT
#define Q_CONSTINIT
#endif

// Gives DirList its run-time type information and the body of its one signal, changed(). The
// constant tables describe the class to Qt, and staticMetaObject ties them to the dispatch
// function and to QObject's own meta-object. An emission goes out through QMetaObject::activate,
// while calls by index come in through qt_metacall, which lets QObject take its share of the
// indexes first.
QT_BEGIN_MOC_NAMESPACE
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
namespace {
struct qt_meta_stringdata_DirList_t {
    uint offsetsAndSizes[6];
    char stringdata0[8];
    char stringdata1[8];
    char stringdata2[1];
};
// Offsets count from the start of the struct, so the size of the integer array is added: with
// 4-byte uints that is 24, which puts "DirList" at 24, "changed" at 32 and the empty string at 40.
// Lengths leave out the closing NUL.
#define QT_MOC_LITERAL(ofs, len) \
    uint(sizeof(qt_meta_stringdata_DirList_t::offsetsAndSizes) + ofs), len 
Q_CONSTINIT static const qt_meta_stringdata_DirList_t qt_meta_stringdata_DirList = {
    {
        QT_MOC_LITERAL(0, 7),  // "DirList"
        QT_MOC_LITERAL(8, 7),  // "changed"
        QT_MOC_LITERAL(16, 0)   // ""
    },
    "DirList",
    "changed",
    ""
};
#undef QT_MOC_LITERAL
} // unnamed namespace

// Positions here are indexes into this array: the header fills 0 to 13, the signal's row 14 to 19,
// and its parameters start at 20. Names are indexes into the string table, so 1 is "changed".
Q_CONSTINIT static const uint qt_meta_data_DirList[] = {

 // content:
      10,       // revision
       0,       // classname
       0,    0, // classinfo
       1,   14, // methods
       0,    0, // properties
       0,    0, // enums/sets
       0,    0, // constructors
       0,       // flags
       1,       // signalCount

 // signals: name, argc, parameters, tag, flags, initial metatype offsets
       1,    0,   20,    2, 0x06,    1 /* Public */,

 // signals: parameters
    QMetaType::Void,

       0        // eod
};

Q_CONSTINIT const QMetaObject DirList::staticMetaObject = { {
    QMetaObject::SuperData::link<QObject::staticMetaObject>(),
    qt_meta_stringdata_DirList.offsetsAndSizes,
    qt_meta_data_DirList,
    qt_static_metacall,
    nullptr,
    qt_incomplete_metaTypeArray<qt_meta_stringdata_DirList_t,
        // Q_OBJECT / Q_GADGET
        QtPrivate::TypeAndForceComplete<DirList, std::true_type>,
        // method 'changed'
        QtPrivate::TypeAndForceComplete<void, std::false_type>
    >,
    nullptr
} };

void DirList::qt_static_metacall(QObject *_o, QMetaObject::Call _c, int _id, void **_a)
{
    if (_c == QMetaObject::InvokeMetaMethod) {
        auto *_t = static_cast<DirList *>(_o);
        (void)_t;
        switch (_id) {
        case 0: _t->changed(); break;
        default: ;
        }
    } else if (_c == QMetaObject::IndexOfMethod) {
        int *result = reinterpret_cast<int *>(_a[0]);
        {
            using _t = void (DirList::*)();
            // Finds a signal's index from its member pointer; with no match the result is left
            // untouched.
            if (_t _q_method = &DirList::changed; *reinterpret_cast<_t *>(_a[1]) == _q_method) {
                *result = 0;
                return;
            }
        }
    }
    (void)_a;
}

const QMetaObject *DirList::metaObject() const
{
    return QObject::d_ptr->metaObject ? QObject::d_ptr->dynamicMetaObject() : &staticMetaObject;
}

void *DirList::qt_metacast(const char *_clname)
{
    if (!_clname) return nullptr;
    if (!strcmp(_clname, qt_meta_stringdata_DirList.stringdata0))
        return static_cast<void*>(this);
    // The cast to the second base may move the pointer, so the caller must ask for FolderView by
    // name to get a usable address.
    if (!strcmp(_clname, "FolderView"))
        return static_cast< FolderView*>(this);
    return QObject::qt_metacast(_clname);
}

int DirList::qt_metacall(QMetaObject::Call _c, int _id, void **_a)
{
    _id = QObject::qt_metacall(_c, _id, _a);
    if (_id < 0)
        return _id;
    if (_c == QMetaObject::InvokeMetaMethod) {
        if (_id < 1)
            qt_static_metacall(this, _c, _id, _a);
        // Takes off this class's one method so that a subclass can number its own from 0: an index
        // of 0 runs changed() and returns -1, meaning handled, while 3 returns 2.
        _id -= 1;
    } else if (_c == QMetaObject::RegisterMethodArgumentMetaType) {
        if (_id < 1)
            *reinterpret_cast<QMetaType *>(_a[0]) = QMetaType();
        _id -= 1;
    }
    return _id;
}

// SIGNAL 0
void DirList::changed()
{
    // The 0 is the signal's index within this class; no argument array is needed, as it carries no
    // arguments.
    QMetaObject::activate(this, &staticMetaObject, 0, nullptr);
}
QT_WARNING_POP
QT_END_MOC_NAMESPACE
