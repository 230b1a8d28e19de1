// The application object of a library built on the class library, and the
// order in which the library's loading and unloading run it.
//
// A library has one application object in static storage. A CDllAttach
// object defined after it, in the same source file (so that the order holds),
// plays the part of the system's attach and detach notices:
//   load:   the application object's constructor, [the file's other static
//           objects, in order], then CDllAttach: the library's module state
//           gets the library's instance handle (its load address) and the
//           application object, the application object gets the instance
//           handle, and InitInstance runs with that state current;
//   unload: CDllAttach first (the reverse order of construction): ExitInstance
//           with the library's state current, then the library's window
//           classes are unregistered; the application object's destructor
//           comes after.
#ifndef PLATFORM_MFC_APPLICATION_H
#define PLATFORM_MFC_APPLICATION_H

#include "mfc/message_map.h"
#include "mfc/module_state.h"

class CWinApp : public CCmdTarget {
    DECLARE_DYNAMIC(CWinApp)

public:
    explicit CWinApp(LPCWSTR pszAppName = nullptr) : m_pszAppName(pszAppName) {}

    // TRUE: the library may be used.
    virtual BOOL InitInstance();
    // The exit code, 0.
    virtual int ExitInstance();

    // Names the root under which the application would keep its settings;
    // the name is only kept.
    void SetRegistryKey(LPCWSTR lpszRegistryKey);
    LPCWSTR GetRegistryKey() const { return m_strRegistryKey.IsEmpty() ? nullptr : m_strRegistryKey.GetString(); }

    HINSTANCE m_hInstance = nullptr;
    LPCWSTR m_pszAppName;

    DECLARE_MESSAGE_MAP()

private:
    CString m_strRegistryKey;
};

class CDllAttach {
public:
    CDllAttach(CWinApp &app, CModuleState &state);
    ~CDllAttach();
    CDllAttach(const CDllAttach &) = delete;
    CDllAttach &operator=(const CDllAttach &) = delete;

    // What InitInstance answered.
    bool Initialized() const { return m_bInitialized; }

private:
    CWinApp &m_app;
    CModuleState &m_state;
    bool m_bInitialized;
};

#endif
