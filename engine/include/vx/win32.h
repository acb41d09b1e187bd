// The Win32 calls the game makes (message boxes, modal dialogs and their
// controls, file dialogs, the colour chooser, cursor, clipboard, special
// folders, opening a web address), over portable types. Handles are opaque
// ids: a stale or foreign handle makes a call fail, it is never dereferenced.
// Who answers the prompts is set in vx/win32_script.h.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma GCC visibility push(default)

struct HWND__;
struct HINSTANCE__;
struct HCURSOR__;
typedef HWND__* HWND;
typedef HINSTANCE__* HINSTANCE;
typedef HCURSOR__* HCURSOR;
typedef void* HANDLE;
typedef HANDLE HGLOBAL;

typedef int BOOL;
typedef unsigned int UINT;
typedef uint32_t DWORD;
typedef uint16_t WORD;
typedef uint32_t COLORREF;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef intptr_t INT_PTR;
typedef char* LPSTR;
typedef const char* LPCSTR;

typedef INT_PTR (*DLGPROC)(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

#ifndef FALSE
#define FALSE 0
#endif
#ifndef TRUE
#define TRUE 1
#endif
#ifndef MAX_PATH
#define MAX_PATH 260
#endif

inline WORD LOWORD(uintptr_t v) { return static_cast<WORD>(v & 0xFFFF); }
inline WORD HIWORD(uintptr_t v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
inline WPARAM MAKEWPARAM(unsigned low, unsigned high) {
  return static_cast<WPARAM>((low & 0xFFFFu) | ((high & 0xFFFFu) << 16));
}
inline LPARAM MAKELPARAM(unsigned low, unsigned high) { return static_cast<LPARAM>(MAKEWPARAM(low, high)); }
inline LPCSTR MAKEINTRESOURCEA(unsigned id) { return reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(id & 0xFFFF)); }
inline bool IS_INTRESOURCE(LPCSTR p) { return (reinterpret_cast<uintptr_t>(p) >> 16) == 0; }
inline COLORREF RGB(unsigned r, unsigned g, unsigned b) { return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16); }
inline unsigned GetRValue(COLORREF c) { return c & 0xFF; }
inline unsigned GetGValue(COLORREF c) { return (c >> 8) & 0xFF; }
inline unsigned GetBValue(COLORREF c) { return (c >> 16) & 0xFF; }

// Window messages.
enum : UINT {
  WM_ACTIVATE = 0x0006,
  WM_SETTEXT = 0x000C,
  WM_GETTEXT = 0x000D,
  WM_GETTEXTLENGTH = 0x000E,
  WM_CLOSE = 0x0010,
  WM_ACTIVATEAPP = 0x001C,
  WM_INITDIALOG = 0x0110,
  WM_COMMAND = 0x0111,
  WM_HSCROLL = 0x0114,
  WM_VSCROLL = 0x0115,
  WM_USER = 0x0400,
};
enum : int { WA_INACTIVE = 0, WA_ACTIVE = 1 };

// Notification codes (high word of WM_COMMAND's wparam).
enum : WORD {
  BN_CLICKED = 0,
  LBN_SELCHANGE = 1,
  CBN_SELCHANGE = 1,
  CBN_SELENDOK = 9,
  EN_CHANGE = 0x0300,
};

// Button, list box, combo box and trackbar messages.
enum : UINT {
  BM_GETCHECK = 0x00F0,
  BM_SETCHECK = 0x00F1,
  CB_GETCOUNT = 0x0146,
  CB_ADDSTRING = 0x0143,
  CB_DELETESTRING = 0x0144,
  CB_GETCURSEL = 0x0147,
  CB_GETLBTEXT = 0x0148,
  CB_GETLBTEXTLEN = 0x0149,
  CB_RESETCONTENT = 0x014B,
  CB_FINDSTRINGEXACT = 0x0158,
  CB_SETCURSEL = 0x014E,
  CB_GETITEMDATA = 0x0150,
  CB_SETITEMDATA = 0x0151,
  LB_ADDSTRING = 0x0180,
  LB_DELETESTRING = 0x0182,
  LB_RESETCONTENT = 0x0184,
  LB_SETCURSEL = 0x0186,
  LB_GETCURSEL = 0x0188,
  LB_GETTEXT = 0x0189,
  LB_GETTEXTLEN = 0x018A,
  LB_GETCOUNT = 0x018B,
  LB_GETITEMDATA = 0x0199,
  LB_SETITEMDATA = 0x019A,
  LB_FINDSTRINGEXACT = 0x01A2,
  TBM_GETPOS = WM_USER,
  TBM_GETRANGEMIN = WM_USER + 1,
  TBM_GETRANGEMAX = WM_USER + 2,
  TBM_SETPOS = WM_USER + 5,
  TBM_SETRANGE = WM_USER + 6,
  TBM_SETRANGEMIN = WM_USER + 7,
  TBM_SETRANGEMAX = WM_USER + 8,
};
enum : int { CB_ERR = -1, LB_ERR = -1 };
enum : int { BST_UNCHECKED = 0, BST_CHECKED = 1, BST_INDETERMINATE = 2 };
// Scroll codes of WM_HSCROLL / WM_VSCROLL (low word of wparam).
enum : int {
  SB_LINEUP = 0,
  SB_LINEDOWN = 1,
  SB_PAGEUP = 2,
  SB_PAGEDOWN = 3,
  SB_THUMBPOSITION = 4,
  SB_THUMBTRACK = 5,
  SB_TOP = 6,
  SB_BOTTOM = 7,
  SB_ENDSCROLL = 8,
};

// ShowWindow commands.
enum : int { SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_MAXIMIZE = 3, SW_SHOW = 5 };

// Message boxes: buttons, icons, default button and modality; results.
enum : UINT {
  MB_OK = 0x0000,
  MB_OKCANCEL = 0x0001,
  MB_ABORTRETRYIGNORE = 0x0002,
  MB_YESNOCANCEL = 0x0003,
  MB_YESNO = 0x0004,
  MB_RETRYCANCEL = 0x0005,
  MB_ICONERROR = 0x0010,
  MB_ICONQUESTION = 0x0020,
  MB_ICONWARNING = 0x0030,
  MB_ICONINFORMATION = 0x0040,
  MB_DEFBUTTON2 = 0x0100,
  MB_DEFBUTTON3 = 0x0200,
  MB_TASKMODAL = 0x2000,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

// Open and save file dialogs.
enum : DWORD {
  OFN_OVERWRITEPROMPT = 0x00000002,
  OFN_HIDEREADONLY = 0x00000004,
  OFN_NOCHANGEDIR = 0x00000008,
  OFN_PATHMUSTEXIST = 0x00000800,
  OFN_FILEMUSTEXIST = 0x00001000,
};
struct OPENFILENAMEA {
  DWORD lStructSize;  // sizeof(OPENFILENAMEA)
  HWND hwndOwner;
  HINSTANCE hInstance;
  LPCSTR lpstrFilter;  // pairs of texts, each ended by a zero byte, the list by another
  LPSTR lpstrCustomFilter;
  DWORD nMaxCustFilter;
  DWORD nFilterIndex;
  LPSTR lpstrFile;  // in: initial name; out: the full path
  DWORD nMaxFile;
  LPSTR lpstrFileTitle;  // out: the name without its folder
  DWORD nMaxFileTitle;
  LPCSTR lpstrInitialDir;
  LPCSTR lpstrTitle;
  DWORD Flags;
  WORD nFileOffset;
  WORD nFileExtension;
  LPCSTR lpstrDefExt;
  LPARAM lCustData;
  void* lpfnHook;
  LPCSTR lpTemplateName;
};
// Results of CommDlgExtendedError.
enum : DWORD { CDERR_STRUCTSIZE = 0x0001, CDERR_INITIALIZATION = 0x0002, FNERR_BUFFERTOOSMALL = 0x3003 };

// The colour chooser.
enum : DWORD { CC_RGBINIT = 0x0001, CC_FULLOPEN = 0x0002 };
struct CHOOSECOLORA {
  DWORD lStructSize;  // sizeof(CHOOSECOLORA)
  HWND hwndOwner;
  HINSTANCE hInstance;
  COLORREF rgbResult;
  COLORREF* lpCustColors;  // 16 colours, or null
  DWORD Flags;
  LPARAM lCustData;
  void* lpfnHook;
  LPCSTR lpTemplateName;
};

// Special folders (CSIDL_ values) and cursors.
enum : int { CSIDL_PERSONAL = 0x0005, CSIDL_APPDATA = 0x001A, CSIDL_LOCAL_APPDATA = 0x001C };
#define IDC_ARROW MAKEINTRESOURCEA(32512)
#define IDC_WAIT MAKEINTRESOURCEA(32514)

// Clipboard and global memory.
enum : UINT { CF_TEXT = 1 };
enum : UINT { GMEM_FIXED = 0x0000, GMEM_MOVEABLE = 0x0002, GMEM_ZEROINIT = 0x0040 };

// A dialog resource: the module's dialogs are tables in code, registered
// under (instance, resource id) before DialogBoxParamA names them.
enum w32_control_kind_t : int {
  W32_STATIC = 0,
  W32_GROUPBOX,
  W32_EDIT,
  W32_PUSHBUTTON,
  W32_CHECKBOX,     // auto check box: a click toggles it
  W32_RADIOBUTTON,  // auto radio button: a click checks it and clears its group
  W32_LISTBOX,
  W32_COMBOBOX,  // drop-down list
  W32_TRACKBAR,
};
enum : uint32_t {
  W32_CTL_DISABLED = 0x01,
  W32_CTL_HIDDEN = 0x02,
  W32_CTL_GROUP = 0x04,     // starts a group (radio buttons up to the next group start)
  W32_CTL_READONLY = 0x08,  // edit control the player cannot type into
  W32_CTL_VERTICAL = 0x10,  // trackbar that sends WM_VSCROLL
};
// Places and sizes are dialog units, as Win32 has them: a quarter of the
// font's average character width across, an eighth of its height down. A
// field's caption stands in the first `label` units of its rectangle, the
// field in the rest; 0 there shows no caption. A control without a size is
// placed by the desktop itself.
struct w32_control_template_t {
  int id;
  w32_control_kind_t kind;
  const char* caption;
  uint32_t flags;
  int16_t x = 0, y = 0, cx = 0, cy = 0;
  int16_t label = 0;
};
struct w32_dialog_template_t {
  int resource_id;
  const char* caption;
  const w32_control_template_t* controls;
  int control_count;
  int16_t cx = 0, cy = 0;  // the client area, dialog units; 0: laid out by the desktop
};

extern "C" {

// Templates are kept by pointer: they must outlive their registration.
void w32_register_dialog(HINSTANCE instance, const w32_dialog_template_t* dialog);
void w32_unregister_dialog(HINSTANCE instance, int resource_id);

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

// Modal: sends WM_INITDIALOG, then delivers the player's actions until
// EndDialog; result the EndDialog value, -1 when the dialog cannot run.
INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR resource, HWND owner, DLGPROC proc, LPARAM init);
BOOL EndDialog(HWND dialog, INT_PTR result);
HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND control);
HWND GetParent(HWND window);
HWND GetDesktopWindow(void);
LRESULT SendMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wparam, LPARAM lparam);
BOOL PostMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
BOOL SetWindowTextA(HWND window, LPCSTR text);
int GetWindowTextA(HWND window, LPSTR buffer, int size);
int GetWindowTextLengthA(HWND window);
BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text);
UINT GetDlgItemTextA(HWND dialog, int id, LPSTR buffer, int size);
BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL is_signed);
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL is_signed);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
BOOL CheckRadioButton(HWND dialog, int first_id, int last_id, int check_id);
// Result: nonzero when the window was disabled before.
BOOL EnableWindow(HWND window, BOOL enable);
BOOL IsWindowEnabled(HWND window);
// Result: nonzero when the window was visible before.
BOOL ShowWindow(HWND window, int command);
BOOL IsWindowVisible(HWND window);
BOOL IsWindow(HWND window);
HWND SetActiveWindow(HWND window);
HWND GetActiveWindow(void);
HWND SetFocus(HWND window);
HWND GetFocus(void);

BOOL GetOpenFileNameA(OPENFILENAMEA* ofn);
BOOL GetSaveFileNameA(OPENFILENAMEA* ofn);
DWORD CommDlgExtendedError(void);
BOOL ChooseColorA(CHOOSECOLORA* cc);

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);
HCURSOR SetCursor(HCURSOR cursor);
// Result: the display count after the change; the cursor shows while it is >= 0.
int ShowCursor(BOOL show);

BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard(void);
BOOL EmptyClipboard(void);
// The clipboard takes over the memory block.
HANDLE SetClipboardData(UINT format, HANDLE data);
HANDLE GetClipboardData(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);
HGLOBAL GlobalAlloc(UINT flags, size_t size);
void* GlobalLock(HGLOBAL memory);
BOOL GlobalUnlock(HGLOBAL memory);
HGLOBAL GlobalFree(HGLOBAL memory);  // null on success
size_t GlobalSize(HGLOBAL memory);

// The folder with forward slashes, at most MAX_PATH - 1 characters; created
// when asked. CSIDL_PERSONAL is $XDG_DOCUMENTS_DIR, else $HOME/Documents.
BOOL SHGetSpecialFolderPathA(HWND owner, LPSTR path, int csidl, BOOL create);
// Opening a web address or a document: recorded and logged, never launched
// by itself. Result above 32 on success.
HINSTANCE ShellExecuteA(HWND owner, LPCSTR operation, LPCSTR file, LPCSTR parameters, LPCSTR directory, int show);
}

#pragma GCC visibility pop
