// The root of the class library: objects that know their run-time class, and
// the wide string the library's classes keep their texts in.
//
// The class library is ordinary C++ over the window system stand-in
// (win32/win32.h). It is a static library: each binary that links it (the
// extension module) has its own copy, with its own window bindings and module
// states, so it is built with hidden symbols and keeps no state in headers.
#ifndef PLATFORM_MFC_OBJECT_H
#define PLATFORM_MFC_OBJECT_H

#include <string>

#include "win32/win32_types.h"

// The run-time class of an object: its name and the class it derives from.
struct CRuntimeClass {
    const char *m_lpszClassName;
    const CRuntimeClass *m_pBaseClass;  // null for the root

    // True for this class and every class below it.
    bool IsDerivedFrom(const CRuntimeClass *pBaseClass) const;
};

#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

// In a class body: the class's run-time class record and its virtual reader.
#define DECLARE_DYNAMIC(class_name)               \
public:                                           \
    static const CRuntimeClass class##class_name; \
    const CRuntimeClass *GetRuntimeClass() const override;

// At namespace scope in one source file.
#define IMPLEMENT_DYNAMIC(class_name, base_class_name)                                                 \
    const CRuntimeClass class_name::class##class_name = {#class_name, RUNTIME_CLASS(base_class_name)}; \
    const CRuntimeClass *class_name::GetRuntimeClass() const {                                         \
        return RUNTIME_CLASS(class_name);                                                              \
    }

class CObject {
public:
    static const CRuntimeClass classCObject;

    CObject() = default;
    virtual ~CObject();
    CObject(const CObject &) = delete;
    CObject &operator=(const CObject &) = delete;

    virtual const CRuntimeClass *GetRuntimeClass() const;
    bool IsKindOf(const CRuntimeClass *pClass) const;
};

// A UTF-16 string value.
class CString {
public:
    CString() = default;
    CString(LPCWSTR text) : m_text(text == nullptr ? u"" : text) {}  // NOLINT: converts like a literal

    CString &operator=(LPCWSTR text) {
        m_text = text == nullptr ? u"" : text;
        return *this;
    }

    LPCWSTR GetString() const { return m_text.c_str(); }
    int GetLength() const { return static_cast<int>(m_text.size()); }
    bool IsEmpty() const { return m_text.empty(); }

    friend bool operator==(const CString &a, const CString &b) { return a.m_text == b.m_text; }
    friend bool operator!=(const CString &a, const CString &b) { return !(a == b); }

private:
    std::u16string m_text;
};

#endif
