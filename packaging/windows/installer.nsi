; The Windows installer: a per-user installation (no administrator rights)
; of the folder scripts/build-windows.sh packs, with a Start-menu shortcut, an
; optional desktop shortcut, "用 Varnel 体检" on folders in Explorer and an
; uninstaller. Built with makensis:
;   makensis -INPUTCHARSET UTF8 -DVERSION=1.0.5 -DSOURCE_DIR=<dist folder>
;            -DINSTALLED_FILES=<list.nsh> -DESTIMATED_SIZE_KB=<size>
;            -DOUTFILE=<setup.exe> -DICON=<app.ico> -DWELCOME_BITMAP=<welcome.bmp>
;            -DLICENSE_FILE=<licence.txt> installer.nsi
; The list names every file of SOURCE_DIR (REMOVE_INSTALLED_FILES): the
; uninstaller removes those and no others.
; Silent installation: setup.exe /S (optionally /D=<folder>, last).
; A 64-bit installer for a 64-bit program: it also writes the user's
; 64-bit registry view, and runs where 32-bit support is not installed.
Target amd64-unicode
ManifestDPIAware true
SetCompressor /SOLID lzma
RequestExecutionLevel user

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "Sections.nsh"

!ifndef VERSION
  !error "VERSION is required"
!endif
!ifndef SOURCE_DIR
  !error "SOURCE_DIR is required"
!endif
!ifndef INSTALLED_FILES
  !error "INSTALLED_FILES is required"
!endif
!ifndef ESTIMATED_SIZE_KB
  !error "ESTIMATED_SIZE_KB is required"
!endif
!include "${INSTALLED_FILES}"

!define PRODUCT "Varnel"
!define PRODUCT_TITLE "Varnel工具"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Varnel"
; Per-user verbs: HKCU\Software\Classes is the user's own view of
; HKEY_CLASSES_ROOT, writable without administrator rights. On a folder and
; on a drive the item is "%1" (a drive's ends in "\", which the program
; reads as meant); on the background of an open folder it is "%V".
!define FOLDER_VERB_KEY "Software\Classes\Directory\shell\Varnel"
!define BACKGROUND_VERB_KEY "Software\Classes\Directory\Background\shell\Varnel"
!define DRIVE_VERB_KEY "Software\Classes\Drive\shell\Varnel"

Name "${PRODUCT_TITLE} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Varnel"
InstallDirRegKey HKCU "Software\Varnel" "InstallDir"
BrandingText "${PRODUCT_TITLE} ${VERSION}"
!ifdef ICON
  !define MUI_ICON "${ICON}"
  !define MUI_UNICON "${ICON}"
!endif
; Our own picture on the welcome and finish pages (164 by 314 pixels, drawn
; by scripts/make-icons.sh from the logo).
!ifdef WELCOME_BITMAP
  !define MUI_WELCOMEFINISHPAGE_BITMAP "${WELCOME_BITMAP}"
!endif

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=2052 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=2052 "FileDescription" "${PRODUCT_TITLE} 安装程序"
VIAddVersionKey /LANG=2052 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "CompanyName" "${PRODUCT}"
VIAddVersionKey /LANG=2052 "LegalCopyright" "Copyright © 2026 ${PRODUCT}"

!define MUI_FINISHPAGE_RUN "$INSTDIR\bin\varnel.exe"
!insertmacro MUI_PAGE_WELCOME
; The program's own licence; the bundled libraries' are in licenses\.
!ifdef LICENSE_FILE
  !insertmacro MUI_PAGE_LICENSE "${LICENSE_FILE}"
!endif
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"

; Removes everything this installer puts in place, and nothing else: the
; installation folder may be one that already held other files. Used by the
; uninstaller and to roll back an installation whose registry step failed.
!macro REMOVE_INSTALLATION
  Delete "$SMPROGRAMS\${PRODUCT_TITLE}.lnk"
  Delete "$DESKTOP\${PRODUCT_TITLE}.lnk"
  DeleteRegKey HKCU "${FOLDER_VERB_KEY}"
  DeleteRegKey HKCU "${BACKGROUND_VERB_KEY}"
  DeleteRegKey HKCU "${DRIVE_VERB_KEY}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DeleteRegKey HKCU "Software\Varnel"
  !insertmacro REMOVE_INSTALLED_FILES
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
!macroend

; A running varnel.exe or varnel-scan.exe holds this mutex (platform/
; program_arguments.hpp). Its files cannot be replaced or removed while it
; runs, so the user is asked to close it first; a silent run fails with exit
; status 3 before anything is changed.
!define RUNNING_MUTEX "Varnel.Running"
!macro REFUSE_WHILE_RUNNING
  check_running:
    System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${RUNNING_MUTEX}") p .r0'
    StrCmp $0 "0" not_running
    System::Call 'kernel32::CloseHandle(p r0)'
    MessageBox MB_ICONEXCLAMATION|MB_RETRYCANCEL "请先关闭 ${PRODUCT_TITLE}" /SD IDCANCEL IDRETRY check_running
    SetErrorLevel 3
    Quit
  not_running:
!macroend

Function un.onInit
  !insertmacro REFUSE_WHILE_RUNNING
FunctionEnd

!macro WRITE_VERB key item
  WriteRegStr HKCU "${key}" "" "用 Varnel 体检"
  WriteRegStr HKCU "${key}" "Icon" '"$INSTDIR\bin\varnel.exe",0'
  WriteRegStr HKCU "${key}\command" "" '"$INSTDIR\bin\varnel.exe" "${item}"'
!macroend

Section "Varnel（必需）" SecProgram
  SectionIn RO
  SetOutPath "$INSTDIR"
  File /r "${SOURCE_DIR}\*.*"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  SetOutPath "$INSTDIR\bin"
  CreateShortCut "$SMPROGRAMS\${PRODUCT_TITLE}.lnk" "$INSTDIR\bin\varnel.exe" "" "$INSTDIR\share\varnel\app.ico"

  ClearErrors
  WriteRegStr HKCU "Software\Varnel" "InstallDir" "$INSTDIR"
  !insertmacro WRITE_VERB "${FOLDER_VERB_KEY}" "%1"
  !insertmacro WRITE_VERB "${BACKGROUND_VERB_KEY}" "%V"
  !insertmacro WRITE_VERB "${DRIVE_VERB_KEY}" "%1"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT_TITLE}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\bin\varnel.exe",0'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" ${ESTIMATED_SIZE_KB}
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${If} ${Errors}
    ; No half-installed program: take everything back out and fail.
    !insertmacro REMOVE_INSTALLATION
    SetErrorLevel 2
    MessageBox MB_ICONSTOP "无法写入注册表，安装已撤销。" /SD IDOK
    Quit
  ${EndIf}
SectionEnd

Section "桌面快捷方式" SecDesktop
  SetOutPath "$INSTDIR\bin"
  CreateShortCut "$DESKTOP\${PRODUCT_TITLE}.lnk" "$INSTDIR\bin\varnel.exe" "" "$INSTDIR\share\varnel\app.ico"
SectionEnd

Function .onInit
  !insertmacro REFUSE_WHILE_RUNNING
  ClearErrors
  ReadRegDWORD $1 HKCU "Software\Varnel" "DesktopShortcut"
  ${IfNot} ${Errors}
  ${AndIf} $1 == 0
    !insertmacro UnselectSection ${SecDesktop}
  ${EndIf}
FunctionEnd

; The user's choice about the desktop shortcut, kept for the next
; installation: a silent update then neither adds a shortcut the user
; declined nor drops one the user wanted.
Function .onInstSuccess
  ${If} ${SectionIsSelected} ${SecDesktop}
    WriteRegDWORD HKCU "Software\Varnel" "DesktopShortcut" 1
  ${Else}
    WriteRegDWORD HKCU "Software\Varnel" "DesktopShortcut" 0
    Delete "$DESKTOP\${PRODUCT_TITLE}.lnk"
  ${EndIf}
FunctionEnd

Section "Uninstall"
  !insertmacro REMOVE_INSTALLATION
SectionEnd
