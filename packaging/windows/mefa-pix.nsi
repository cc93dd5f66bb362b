; The Windows installer: per user, no administrator, everything under HKCU.
;   makensis -DVERSION=1.0.0.0 -DSTAGE=<folder with the programs and texts>
;            -DICON=<the build's mefa-pix-set.ico> -DOUTFILE=<setup.exe> packaging/windows/mefa-pix.nsi
; tools/build-windows.sh runs it. Command line of the installer:
;   /S silent, /PATH=1 (or 0) the install folder on the user's PATH, /D=folder last.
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
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Mefa-Pix"
!define CLASSES "Software\Classes"
!define PROGID "MefaPix.Picture"
!define APP_KEY "${CLASSES}\Applications\mefa-pix.exe"
; The program's icon set, as the build made it.
!ifndef ICON
  !error "define ICON, the program's icon set from the build"
!endif
; NSIS strings hold 1024 characters: a longer PATH is left alone rather than
; written back cut.
!define PATH_LIMIT 1000

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include WordFunc.nsh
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

; What the installer copies; the uninstaller deletes these names and no others.
!macro ForEachFile _macro
  !insertmacro ${_macro} mefa-pix.exe
  !insertmacro ${_macro} mefa-pix-convert.exe
  !insertmacro ${_macro} README.txt
  !insertmacro ${_macro} LICENSE.txt
  !insertmacro ${_macro} THIRD-PARTY-NOTICES.txt
!macroend

!macro InstallFile _name
  File "${STAGE}\${_name}"
!macroend
!macro DeleteFile _name
  Delete "$INSTDIR\${_name}"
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
  ; Only keys left empty go, so a type's own settings stay.
  DeleteRegKey /ifempty HKCU "${CLASSES}\${_ext}\OpenWithProgids"
  DeleteRegKey /ifempty HKCU "${CLASSES}\${_ext}"
  DeleteRegKey HKCU "${CLASSES}\SystemFileAssociations\${_ext}\shell\MefaPix.MakeIcon"
  DeleteRegKey HKCU "${CLASSES}\SystemFileAssociations\${_ext}\shell\MefaPix.MakeIconSet"
  DeleteRegKey /ifempty HKCU "${CLASSES}\SystemFileAssociations\${_ext}\shell"
  DeleteRegKey /ifempty HKCU "${CLASSES}\SystemFileAssociations\${_ext}"
!macroend

Var PreviousLocation

Section "Mefa-Pix (required)" SecProgram
  SectionIn RO
  ; An older install is taken out first with its own uninstaller, so that
  ; nothing it had and this version lacks stays behind.
  ${If} $PreviousLocation != ""
  ${AndIf} ${FileExists} "$PreviousLocation\uninstall.exe"
    ExecWait '"$PreviousLocation\uninstall.exe" /S _?=$PreviousLocation'
    Delete "$PreviousLocation\uninstall.exe"
    RMDir "$PreviousLocation"
  ${EndIf}

  SetOutPath "$INSTDIR"
  !insertmacro ForEachFile InstallFile
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortcut "$SMPROGRAMS\Mefa-Pix.lnk" "$INSTDIR\mefa-pix.exe" "" "$INSTDIR\mefa-pix.exe" 0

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
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0

  ; Explorer reads the new verbs and types now, not at the next logon.
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd

; The user's PATH into $0, and in $1 whether it may be changed: "ok", "none"
; (no such value) or "unsafe" (longer than NSIS can hold, or not text; NSIS
; then reads nothing at all, and writing would lose the user's PATH).
!macro ReadUserPathFunction _prefix
Function ${_prefix}ReadUserPath
  ClearErrors
  ReadRegStr $0 HKCU "Environment" "Path"
  ${IfNot} ${Errors}
    StrLen $1 $0
    ${If} $1 > ${PATH_LIMIT}
      StrCpy $1 "unsafe"
    ${Else}
      StrCpy $1 "ok"
    ${EndIf}
    Return
  ${EndIf}
  StrCpy $1 "none"
  StrCpy $2 0
  ${Do}
    ClearErrors
    EnumRegValue $3 HKCU "Environment" $2
    ${If} ${Errors}
    ${OrIf} $3 == ""
      ${Break}
    ${EndIf}
    ${If} $3 == "Path"
      StrCpy $1 "unsafe"
      ${Break}
    ${EndIf}
    IntOp $2 $2 + 1
  ${Loop}
FunctionEnd
!macroend
!insertmacro ReadUserPathFunction ""
!insertmacro ReadUserPathFunction "un."

Section /o "Add the install folder to PATH (for mefa-pix-convert)" SecPath
  Call ReadUserPath
  ${If} $1 == "unsafe"
    DetailPrint "PATH left as it is: it is too long to change safely."
    MessageBox MB_ICONEXCLAMATION "Your PATH is too long for the installer to change safely. Add $INSTDIR to it yourself." /SD IDOK
    Return
  ${EndIf}
  ${If} $0 == ""
    StrCpy $1 "$INSTDIR"
  ${Else}
    ${WordAdd} "$0" ";" "+$INSTDIR" $1
  ${EndIf}
  ; Already there (the user put it there): not ours to remove later.
  ${If} $1 == $0
    Return
  ${EndIf}
  WriteRegExpandStr HKCU "Environment" "Path" "$1"
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "PathAdded" 1
  SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=5000
SectionEnd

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
  ; PATH first, while the key says whether this install added to it.
  ReadRegDWORD $0 HKCU "${UNINSTALL_KEY}" "PathAdded"
  ${If} $0 = 1
    Call un.RemoveFromPath
  ${EndIf}

  !insertmacro ForEachFile DeleteFile
  Delete "$INSTDIR\uninstall.exe"
  ; Not /r: files the user put there stay, and so does the folder then.
  RMDir "$INSTDIR"
  ; Made by the first install into a new profile; goes only when empty.
  RMDir "$LOCALAPPDATA\Programs"
  Delete "$SMPROGRAMS\Mefa-Pix.lnk"

  !insertmacro ForEachType DeleteType
  DeleteRegKey /ifempty HKCU "${CLASSES}\SystemFileAssociations"
  DeleteRegKey HKCU "${APP_KEY}"
  DeleteRegKey /ifempty HKCU "${CLASSES}\Applications"
  DeleteRegKey HKCU "${CLASSES}\${PROGID}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ; A new profile has no Uninstall key until the first install makes it.
  DeleteRegKey /ifempty HKCU "Software\Microsoft\Windows\CurrentVersion\Uninstall"
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd

Function un.RemoveFromPath
  Call un.ReadUserPath
  ${If} $1 == "none"
    Return
  ${EndIf}
  ${If} $1 == "unsafe"
    DetailPrint "PATH left as it is: it is too long to change safely."
    MessageBox MB_ICONEXCLAMATION "Your PATH is too long for the uninstaller to change safely. Remove $INSTDIR from it yourself." /SD IDOK
    Return
  ${EndIf}
  ${un.WordAdd} "$0" ";" "-$INSTDIR" $1
  ${If} $1 == $0
    Return
  ${ElseIf} $1 == ""
    DeleteRegValue HKCU "Environment" "Path"
  ${Else}
    WriteRegExpandStr HKCU "Environment" "Path" "$1"
  ${EndIf}
  SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=5000
FunctionEnd
