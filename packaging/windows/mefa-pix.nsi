; The Windows installer: per user, no administrator, everything under HKCU.
;   makensis -DVERSION=1.0.0.0 -DSTAGE=<folder with the programs and texts>
;            -DICON=<the build's mefa-pix-set.ico> -DOUTFILE=<setup.exe> packaging/windows/mefa-pix.nsi
; tools/build-windows.sh runs it. Command line of the installer:
;   /S silent, /PATH=1 (or 0) the install folder on the user's PATH, /D=folder last.
; Exit codes: 0 done; 2 refused (the folder holds a file Mefa-Pix did not
; install) or failed; 3 done, but PATH left as it was (too long to change).
Unicode true
Target amd64-unicode
RequestExecutionLevel user
ManifestSupportedOS all
ManifestDPIAware true
SetCompressor /SOLID lzma

!ifndef VERSION
  !error "define VERSION, STAGE and OUTFILE"
!endif
!ifndef STAGE
  !error "define VERSION, STAGE and OUTFILE"
!endif
!ifndef OUTFILE
  !error "define VERSION, STAGE and OUTFILE"
!endif

!define PRODUCT "Mefa-Pix"
!define PUBLISHER "Mefa-Pix team"
!define UNINSTALL_PARENT "Software\Microsoft\Windows\CurrentVersion\Uninstall"
!define UNINSTALL_KEY "${UNINSTALL_PARENT}\Mefa-Pix"
!define CLASSES "Software\Classes"
!define PROGID "MefaPix.Picture"
!define APP_KEY "${CLASSES}\Applications\mefa-pix.exe"
!define SHORTCUT "$SMPROGRAMS\Mefa-Pix.lnk"
; The program's icon set, as the build made it.
!ifndef ICON
  !error "define ICON, the program's icon set from the build"
!endif
; Written beside uninstall.exe: the files the install put in the folder, the
; folders it made and the shared keys it made, so that the uninstaller takes
; away those and nothing else.
!define RECORD "mefa-pix-install.ini"
; HKEY_CURRENT_USER as the 64-bit handle Windows' headers make (sign-extended).
!define HKCU_HANDLE -2147483647
; RRF_RT_ANY | RRF_NOEXPAND: any type, and REG_EXPAND_SZ as stored.
!define RRF_ANY_RAW 0x1000ffff
!define REG_SZ 1
!define REG_EXPAND_SZ 2
; The longest PATH the installer reads or writes. NSIS strings hold 1023
; characters, and ReadRegStr cuts a longer value without a word: one less,
; so that whatever fits the limit is read whole, closing NUL or not.
!define /math PATH_MAX_CHARS ${NSIS_MAX_STRLEN} - 2
!define /math PATH_MAX_BYTES ${NSIS_MAX_STRLEN} - 1
!define /redef /math PATH_MAX_BYTES ${PATH_MAX_BYTES} * 2
!define EXIT_REFUSED 2
!define EXIT_PATH_LEFT 3

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include Sections.nsh
!include WinMessages.nsh

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Mefa-Pix"
; An upgrade goes where the last install went.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}"
VIFileVersion "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright (c) 2026 the Mefa-Pix team"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_FINISHPAGE_RUN "$INSTDIR\mefa-pix.exe"
; A folder holding someone else's file is refused here, where another can be chosen.
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE DirectoryLeave
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; The picture types offered "Open with Mefa-Pix" and the two verbs.
!macro ForEachType _macro
  !insertmacro ${_macro} .bmp
  !insertmacro ${_macro} .jpg
  !insertmacro ${_macro} .jpeg
  !insertmacro ${_macro} .gif
  !insertmacro ${_macro} .png
  !insertmacro ${_macro} .webp
!macroend

; What the installer copies, and uninstall.exe.
!macro ForEachFile _macro
  !insertmacro ${_macro} mefa-pix.exe
  !insertmacro ${_macro} mefa-pix-convert.exe
  !insertmacro ${_macro} README.txt
  !insertmacro ${_macro} LICENSE.txt
  !insertmacro ${_macro} THIRD-PARTY-NOTICES.txt
  !insertmacro ${_macro} uninstall.exe
!macroend

; Keys that others share; each goes at uninstall only when the install made
; it and it is empty again. The keys named for Mefa-Pix are its own.
!macro ForEachSharedKey _macro
  !insertmacro ${_macro} "${CLASSES}\Applications"
  !insertmacro ForEachType ${_macro}TypeKeys
  !insertmacro ${_macro} "${CLASSES}\SystemFileAssociations"
  !insertmacro ${_macro} "${CLASSES}"
  !insertmacro ${_macro} "${UNINSTALL_PARENT}"
!macroend
; Deepest first, for the uninstaller.
!macro ForEachSharedTypeKey _macro _ext
  !insertmacro ${_macro} "${CLASSES}\${_ext}\OpenWithProgids"
  !insertmacro ${_macro} "${CLASSES}\${_ext}"
  !insertmacro ${_macro} "${CLASSES}\SystemFileAssociations\${_ext}\shell"
  !insertmacro ${_macro} "${CLASSES}\SystemFileAssociations\${_ext}"
!macroend

!macro InstallFile _name
  !if "${_name}" == "uninstall.exe"
    WriteUninstaller "$INSTDIR\uninstall.exe"
  !else
    File "${STAGE}\${_name}"
  !endif
  WriteINIStr "$INSTDIR\${RECORD}" Files "${_name}" 1
!macroend
!macro AddFileSize _name
  ${GetSize} "$INSTDIR" "/M=${_name} /S=0B /G=0" $0 $1 $2
  IntOp $R0 $R0 + $0
!macroend
!macro DeleteFile _name
  ReadINIStr $0 "$PLUGINSDIR\record.ini" Files "${_name}"
  ${If} $0 == 1
    Delete "$INSTDIR\${_name}"
  ${EndIf}
!macroend
; $0 gets why the folder cannot take the install when the file is there and
; the install found there did not put it there.
!macro CheckFile _name
  ${If} $0 == ""
  ${AndIf} ${FileExists} "$INSTDIR\${_name}"
    ReadINIStr $2 "$INSTDIR\${RECORD}" Files "${_name}"
    ${If} $1 != "legacy"
    ${AndIf} $2 != 1
      StrCpy $0 "$INSTDIR already holds ${_name}, which Mefa-Pix did not install. The installer replaces no file of yours: choose another folder, or move that file away."
    ${EndIf}
  ${EndIf}
!macroend

!macro NoteKey _key
  ClearErrors
  EnumRegKey $0 HKCU "${_key}" 0
  ${If} ${Errors}
    WriteINIStr "$INSTDIR\${RECORD}" Keys "${_key}" 1
  ${EndIf}
!macroend
!macro NoteKeyTypeKeys _ext
  !insertmacro ForEachSharedTypeKey NoteKey ${_ext}
!macroend
!macro DeleteMadeKey _key
  ReadINIStr $0 "$PLUGINSDIR\record.ini" Keys "${_key}"
  ${If} $0 == 1
    DeleteRegKey /ifempty HKCU "${_key}"
  ${EndIf}
!macroend
!macro DeleteMadeKeyTypeKeys _ext
  !insertmacro ForEachSharedTypeKey DeleteMadeKey ${_ext}
!macroend

!macro WriteType _ext
  WriteRegStr HKCU "${APP_KEY}\SupportedTypes" "${_ext}" ""
  ; Offered in "Open with", never made the type's default program.
  WriteRegNone HKCU "${CLASSES}\${_ext}\OpenWithProgids" "${PROGID}"
  !define _verbs "${CLASSES}\SystemFileAssociations\${_ext}\shell"
  WriteRegStr HKCU "${_verbs}\MefaPix.MakeIcon" "MUIVerb" "Make icon"
  WriteRegStr HKCU "${_verbs}\MefaPix.MakeIcon" "Icon" "$INSTDIR\mefa-pix.exe,0"
  ; Shown for a selection of any size, not only up to 15 files.
  WriteRegStr HKCU "${_verbs}\MefaPix.MakeIcon" "MultiSelectModel" "Player"
  WriteRegStr HKCU "${_verbs}\MefaPix.MakeIcon\command" "" '"$INSTDIR\mefa-pix.exe" "%1"'
  WriteRegStr HKCU "${_verbs}\MefaPix.MakeIconSet" "MUIVerb" "Make icon set"
  WriteRegStr HKCU "${_verbs}\MefaPix.MakeIconSet" "Icon" "$INSTDIR\mefa-pix.exe,0"
  WriteRegStr HKCU "${_verbs}\MefaPix.MakeIconSet" "MultiSelectModel" "Player"
  WriteRegStr HKCU "${_verbs}\MefaPix.MakeIconSet\command" "" '"$INSTDIR\mefa-pix.exe" --sizes windows "%1"'
  !undef _verbs
!macroend

!macro DeleteType _ext
  DeleteRegValue HKCU "${CLASSES}\${_ext}\OpenWithProgids" "${PROGID}"
  DeleteRegKey HKCU "${CLASSES}\SystemFileAssociations\${_ext}\shell\MefaPix.MakeIcon"
  DeleteRegKey HKCU "${CLASSES}\SystemFileAssociations\${_ext}\shell\MefaPix.MakeIconSet"
!macroend

; The user's PATH, for the installer and the uninstaller alike.
!macro PathFunctions _un
; Reads it: $0 its text; $1 "ok", "none" (no such value) or "unsafe" (longer
; than PATH_MAX_CHARS, not text, or holding a NUL: it cannot be read whole,
; and writing it back would lose the rest); $2 its type, which a write keeps
; (REG_EXPAND_SZ for a new one, as Windows makes it).
Function ${_un}ReadUserPath
  StrCpy $0 ""
  StrCpy $1 "unsafe"
  StrCpy $2 ${REG_EXPAND_SZ}
  ; Type and size first: NSIS reads a value longer than its strings as
  ; nothing, or cut.
  System::Call 'advapi32::RegGetValueW(p ${HKCU_HANDLE}, w "Environment", w "Path", i ${RRF_ANY_RAW}, *i .r5, p 0, *i 0 r6) i .r7'
  ${If} $7 = 2 ; ERROR_FILE_NOT_FOUND
    StrCpy $1 "none"
    Return
  ${EndIf}
  ${If} $7 <> 0
  ${OrIf} $6 > ${PATH_MAX_BYTES}
    Return
  ${EndIf}
  ${If} $5 <> ${REG_SZ}
  ${AndIf} $5 <> ${REG_EXPAND_SZ}
    Return
  ${EndIf}
  ClearErrors
  ReadRegStr $0 HKCU "Environment" "Path"
  ${If} ${Errors}
    StrCpy $0 ""
    Return
  ${EndIf}
  ; The text read is the whole value, with its closing NUL or without.
  StrLen $7 $0
  IntOp $7 $7 * 2
  IntOp $8 $7 + 2
  ${If} $6 <> $7
  ${AndIf} $6 <> $8
    StrCpy $0 ""
    Return
  ${EndIf}
  StrCpy $2 $5
  StrCpy $1 "ok"
FunctionEnd

; Where the entry $R1 is in the PATH $0 (the last time, when more than
; once), as an offset in $R0, or -1. Entries are matched whole, and as
; Windows compares names, without regard to case.
Function ${_un}FindPathEntry
  StrLen $R2 $0
  StrLen $R3 $R1
  IntOp $R0 $R2 - $R3
  ${DoWhile} $R0 >= 0
    StrCpy $R4 $0 $R3 $R0
    ${If} $R4 == $R1
      IntOp $R5 $R0 - 1
      StrCpy $R6 $0 1 $R5
      IntOp $R5 $R0 + $R3
      StrCpy $R7 $0 1 $R5
      ${If} $R0 = 0
      ${OrIf} $R6 == ";"
        ${If} $R5 = $R2
        ${OrIf} $R7 == ";"
          Return
        ${EndIf}
      ${EndIf}
    ${EndIf}
    IntOp $R0 $R0 - 1
  ${Loop}
FunctionEnd

; Writes $1 as the PATH, of type $2; nothing at all when $3 is 1 and $1 is
; empty (the install made the value).
Function ${_un}WriteUserPath
  ${If} $1 == ""
  ${AndIf} $3 = 1
    DeleteRegValue HKCU "Environment" "Path"
  ${ElseIf} $2 = ${REG_SZ}
    WriteRegStr HKCU "Environment" "Path" "$1"
  ${Else}
    WriteRegExpandStr HKCU "Environment" "Path" "$1"
  ${EndIf}
  SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=5000
FunctionEnd

; Takes the entry $R1 out of the PATH, with the ';' before it (after it, when
; first), so that what the install appended goes byte for byte. $3: 1 when
; the install made the value.
Function ${_un}RemoveFromPath
  Call ${_un}ReadUserPath
  ${If} $1 == "none"
    Return
  ${EndIf}
  ${If} $1 == "unsafe"
    DetailPrint "PATH left as it is: it is longer than ${PATH_MAX_CHARS} characters, or not text, more than can be changed safely. Remove $R1 from it yourself."
    MessageBox MB_ICONEXCLAMATION "Your PATH is too long to change safely: it is left as it is. Remove $R1 from it yourself." /SD IDOK
    SetErrorLevel ${EXIT_PATH_LEFT}
    Return
  ${EndIf}
  Call ${_un}FindPathEntry
  ${If} $R0 < 0
    Return
  ${EndIf}
  ${If} $R0 = 0
    IntOp $R5 $R3 + 1
    StrCpy $1 $0 "" $R5
  ${Else}
    IntOp $R5 $R0 - 1
    StrCpy $1 $0 $R5
    IntOp $R5 $R0 + $R3
    StrCpy $R6 $0 "" $R5
    StrCpy $1 "$1$R6"
  ${EndIf}
  Call ${_un}WriteUserPath
FunctionEnd
!macroend
!insertmacro PathFunctions ""
!insertmacro PathFunctions "un."

Var PreviousLocation
; What the previous install recorded of the user's PATH, read before its
; uninstaller runs: that uninstaller is kept away from PATH, so that an
; upgrade never rewrites it for nothing, nor loses the record of an entry it
; could not take out.
Var PreviousPathAdded
Var PreviousPathMade
; 1 when the previous install's PATH entry is this install's too.
Var PathKept

; $0: "" when the folder can take the install, else why not. It cannot when
; it holds a file of an install's name that the install found there (its
; record says, or it is an install of the installers that kept no record)
; did not put there.
Function CheckInstallFolder
  StrCpy $0 ""
  ${If} ${FileExists} "$INSTDIR"
  ${AndIfNot} ${FileExists} "$INSTDIR\*.*"
    StrCpy $0 "$INSTDIR is a file, not a folder: choose another folder."
    Return
  ${EndIf}
  StrCpy $1 "record"
  ${IfNot} ${FileExists} "$INSTDIR\${RECORD}"
  ${AndIf} $INSTDIR == $PreviousLocation
  ${AndIf} ${FileExists} "$INSTDIR\uninstall.exe"
    StrCpy $1 "legacy"
  ${EndIf}
  !insertmacro ForEachFile CheckFile
FunctionEnd

Function DirectoryLeave
  Call CheckInstallFolder
  ${If} $0 != ""
    MessageBox MB_ICONSTOP "$0"
    Abort
  ${EndIf}
FunctionEnd

; $0: 1 when the folder $1 was made by the install of $PLUGINSDIR\previous.ini.
Function IsPreviousFolder
  ReadINIStr $2 "$PLUGINSDIR\previous.ini" Folders Count
  IntOp $2 $2 + 0
  ${For} $3 1 $2
    ReadINIStr $4 "$PLUGINSDIR\previous.ini" Folders $3
    ${If} $4 == $1
      StrCpy $0 1
      Return
    ${EndIf}
  ${Next}
  StrCpy $0 0
FunctionEnd

; The older install goes first, by its own uninstaller, so that nothing it
; had and this version lacks stays behind. Its record is kept, for the
; folders it made that the user's files kept.
Function RemovePreviousInstall
  ${If} $PreviousLocation == ""
  ${OrIfNot} ${FileExists} "$PreviousLocation\uninstall.exe"
    Return
  ${EndIf}
  CopyFiles /SILENT "$PreviousLocation\${RECORD}" "$PLUGINSDIR\previous.ini"
  ReadRegDWORD $PreviousPathAdded HKCU "${UNINSTALL_KEY}" "PathAdded"
  ReadRegDWORD $PreviousPathMade HKCU "${UNINSTALL_KEY}" "PathMade"
  DeleteRegValue HKCU "${UNINSTALL_KEY}" "PathAdded"
  ExecWait '"$PreviousLocation\uninstall.exe" /S _?=$PreviousLocation'
  ; Run in place, it cannot take itself, nor so its folders.
  Delete "$PreviousLocation\uninstall.exe"
  ; An install that kept no record made its own folder, as its uninstaller
  ; assumed (not the folders above it: they may be the user's).
  ${IfNot} ${FileExists} "$PLUGINSDIR\previous.ini"
    WriteINIStr "$PLUGINSDIR\previous.ini" Folders Count 1
    WriteINIStr "$PLUGINSDIR\previous.ini" Folders 1 "$PreviousLocation"
  ${EndIf}
  ReadINIStr $2 "$PLUGINSDIR\previous.ini" Folders Count
  IntOp $2 $2 + 0
  ${For} $3 1 $2
    ReadINIStr $4 "$PLUGINSDIR\previous.ini" Folders $3
    RMDir $4
  ${Next}
FunctionEnd

; The folders SetOutPath is about to make, innermost first, into the record
; being started in $PLUGINSDIR; a folder the previous install made and the
; user's files kept counts as made, as it was.
Function NoteFolders
  StrCpy $5 "$INSTDIR"
  StrCpy $6 0
  ${Do}
    ${If} ${FileExists} "$5\*.*"
      StrCpy $1 $5
      Call IsPreviousFolder
      ${If} $0 <> 1
        ${Break}
      ${EndIf}
    ${EndIf}
    IntOp $6 $6 + 1
    WriteINIStr "$PLUGINSDIR\record.ini" Folders $6 $5
    ${GetParent} $5 $5
  ${LoopUntil} $5 == ""
  WriteINIStr "$PLUGINSDIR\record.ini" Folders Count $6
FunctionEnd

Section "Mefa-Pix (required)" SecProgram
  SectionIn RO
  ; Checked again for a silent install, before anything changes.
  Call CheckInstallFolder
  ${If} $0 != ""
    DetailPrint "$0"
    MessageBox MB_ICONSTOP "$0" /SD IDOK
    SetErrorLevel ${EXIT_REFUSED}
    Abort
  ${EndIf}
  InitPluginsDir
  Call RemovePreviousInstall
  Call SettlePreviousPath

  WriteINIStr "$PLUGINSDIR\record.ini" "${PRODUCT}" Version "${VERSION}"
  Call NoteFolders
  SetOutPath "$INSTDIR"
  CopyFiles /SILENT "$PLUGINSDIR\record.ini" "$INSTDIR\${RECORD}"
  !insertmacro ForEachFile InstallFile

  ; Someone else's shortcut of that name stays as it is.
  ${IfNot} ${FileExists} "${SHORTCUT}"
    CreateShortcut "${SHORTCUT}" "$INSTDIR\mefa-pix.exe" "" "$INSTDIR\mefa-pix.exe" 0
    WriteINIStr "$INSTDIR\${RECORD}" "Start menu" Shortcut 1
  ${Else}
    DetailPrint "${SHORTCUT} left as it is: Mefa-Pix did not make it."
  ${EndIf}

  !insertmacro ForEachSharedKey NoteKey
  ; "Open with Mefa-Pix"
  WriteRegStr HKCU "${APP_KEY}" "FriendlyAppName" "${PRODUCT}"
  WriteRegStr HKCU "${APP_KEY}\DefaultIcon" "" "$INSTDIR\mefa-pix.exe,0"
  WriteRegStr HKCU "${APP_KEY}\shell\open\command" "" '"$INSTDIR\mefa-pix.exe" "%1"'
  WriteRegStr HKCU "${CLASSES}\${PROGID}" "" "Picture"
  WriteRegStr HKCU "${CLASSES}\${PROGID}\DefaultIcon" "" "$INSTDIR\mefa-pix.exe,0"
  WriteRegStr HKCU "${CLASSES}\${PROGID}\shell\open" "FriendlyAppName" "${PRODUCT}"
  WriteRegStr HKCU "${CLASSES}\${PROGID}\shell\open\command" "" '"$INSTDIR\mefa-pix.exe" "%1"'
  !insertmacro ForEachType WriteType

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\mefa-pix.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ; The installed files only: the folder may hold the user's too.
  StrCpy $R0 0
  !insertmacro ForEachFile AddFileSize
  IntOp $R0 $R0 / 1024
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $R0
  FlushINI "$INSTDIR\${RECORD}"

  ; Explorer reads the new verbs and types now, not at the next logon.
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd

; Left as it is, and said, when the install folder does not fit in: a PATH cut
; to fit would lose the user's own entries.
Section /o "Add the install folder to PATH (for mefa-pix-convert)" SecPath
  Call ReadUserPath
  ${If} $1 == "ok"
    StrCpy $R1 "$INSTDIR"
    Call FindPathEntry
    ${If} $R0 >= 0
      ; Already there: ours to take out later only when the last install
      ; put it there, else the user's.
      ${If} $PathKept = 1
        Call KeepPathRecord
      ${EndIf}
      Return
    ${EndIf}
    StrLen $3 $0
    StrLen $4 $INSTDIR
    IntOp $3 $3 + $4
    ${If} $0 != ""
      IntOp $3 $3 + 1
    ${EndIf}
    ${If} $3 > ${PATH_MAX_CHARS}
      StrCpy $1 "unsafe"
    ${EndIf}
  ${EndIf}
  ${If} $1 == "unsafe"
    ; Unread, the last install's entry is taken to be there still.
    ${If} $PathKept = 1
      Call KeepPathRecord
      Return
    ${EndIf}
    DetailPrint "PATH left as it is: with the install folder it would be longer than ${PATH_MAX_CHARS} characters (or it is not text), more than the installer can change safely. Add $INSTDIR to it yourself."
    MessageBox MB_ICONEXCLAMATION "Your PATH is too long for the installer to change safely: it is left as it is. Add $INSTDIR to it yourself." /SD IDOK
    SetErrorLevel ${EXIT_PATH_LEFT}
    Return
  ${EndIf}
  ${If} $1 == "none"
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "PathMade" 1
  ${EndIf}
  ${If} $0 == ""
    StrCpy $1 "$INSTDIR"
  ${Else}
    StrCpy $1 "$0;$INSTDIR"
  ${EndIf}
  StrCpy $3 0
  Call WriteUserPath
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "PathAdded" 1
SectionEnd

; The previous install's PATH entry stays when this one is the same and
; wanted, else it goes.
Function SettlePreviousPath
  StrCpy $PathKept 0
  ${If} $PreviousPathAdded = 1
    ${If} ${SectionIsSelected} ${SecPath}
    ${AndIf} $PreviousLocation == $INSTDIR
      StrCpy $PathKept 1
    ${Else}
      StrCpy $R1 $PreviousLocation
      StrCpy $3 $PreviousPathMade
      Call RemoveFromPath
    ${EndIf}
  ${EndIf}
FunctionEnd

Function KeepPathRecord
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "PathAdded" 1
  ${If} $PreviousPathMade = 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "PathMade" 1
  ${EndIf}
FunctionEnd

Function .onInit
  ReadRegStr $PreviousLocation HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ; The PATH choice of the last install is kept unless /PATH= says otherwise.
  ReadRegDWORD $0 HKCU "${UNINSTALL_KEY}" "PathAdded"
  ${If} $0 = 1
    !insertmacro SelectSection ${SecPath}
  ${EndIf}
  ${GetParameters} $1
  ClearErrors
  ${GetOptions} "$1" "/PATH=" $2
  ${IfNot} ${Errors}
    ${If} $2 == "1"
      !insertmacro SelectSection ${SecPath}
    ${Else}
      !insertmacro UnselectSection ${SecPath}
    ${EndIf}
  ${EndIf}
FunctionEnd

Section "Uninstall"
  ; Read from a copy: the record goes with the folder that holds it.
  InitPluginsDir
  ${IfNot} ${FileExists} "$INSTDIR\${RECORD}"
    DetailPrint "$INSTDIR has no record of what was installed: its files are left as they are."
  ${EndIf}
  CopyFiles /SILENT "$INSTDIR\${RECORD}" "$PLUGINSDIR\record.ini"

  ; PATH first, while the key says whether this install added to it.
  ReadRegDWORD $0 HKCU "${UNINSTALL_KEY}" "PathAdded"
  ${If} $0 = 1
    ReadRegDWORD $3 HKCU "${UNINSTALL_KEY}" "PathMade"
    StrCpy $R1 "$INSTDIR"
    Call un.RemoveFromPath
  ${EndIf}

  !insertmacro ForEachFile DeleteFile
  ; This very program, record or none.
  Delete "$INSTDIR\uninstall.exe"
  Delete "$INSTDIR\${RECORD}"
  ReadINIStr $0 "$PLUGINSDIR\record.ini" "Start menu" Shortcut
  ${If} $0 == 1
    Delete "${SHORTCUT}"
  ${EndIf}
  ; Not /r: a folder the user's files keep stays, and so do its parents.
  ReadINIStr $1 "$PLUGINSDIR\record.ini" Folders Count
  IntOp $1 $1 + 0
  ${For} $2 1 $1
    ReadINIStr $0 "$PLUGINSDIR\record.ini" Folders $2
    RMDir $0
  ${Next}

  !insertmacro ForEachType DeleteType
  DeleteRegKey HKCU "${APP_KEY}"
  DeleteRegKey HKCU "${CLASSES}\${PROGID}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  !insertmacro ForEachSharedKey DeleteMadeKey
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd
