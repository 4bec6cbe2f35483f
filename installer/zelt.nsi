; The Zelt installer: vis_Zelt with its data and modules, Marlo Deskband with
; Plinthe Config, and the AIMP2 plug-ins, each a component the user can untick.
; Made by installer/files.cmake, which defines ZELT_TARGET (x86-unicode for
; the installer users get, amd64-unicode for the 64-bit test tree), ZELT_FILES
; (the include listing the installation tree) and ZELT_OUTFILE.
;
; The installation folder ($INSTDIR) is Winamp's folder. Zelt's own folder is
; Plugins\Zelt inside it: data\, dll\, toolbar\ and the uninstaller, whose
; quoted path is the uninstall entry's UninstallString; vis_Zelt takes its
; folder from that value (the text up to its last backslash, quotes skipped).
;
; Command line: /S silent; /AIMP2=FOLDER AIMP2's folder; /D=FOLDER Winamp's
; folder (last, unquoted, as NSIS wants it).

Unicode true
Target ${ZELT_TARGET}
!include "${ZELT_FILES}"

!include LogicLib.nsh
!include x64.nsh
!include FileFunc.nsh
!include WordFunc.nsh
!include Sections.nsh
!include MUI2.nsh

!define UNINSTALL_ROOT "Software\Microsoft\Windows\CurrentVersion\Uninstall"
!define UNINSTALL_KEY "${UNINSTALL_ROOT}\Zelt"

Name "Zelt"
OutFile "${ZELT_OUTFILE}"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
ShowInstDetails show
ShowUninstDetails show
BrandingText "Zelt"

Var ZeltDir        ; Plugins\Zelt under Winamp's folder
Var AimpDir        ; AIMP2's folder, empty when unknown
Var AimpInstalled  ; 1 once a plug-in went into AIMP2's Plugins folder
Var Failures       ; steps that failed, reported at the end

!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC
!insertmacro MUI_PAGE_COMPONENTS
!define MUI_DIRECTORYPAGE_TEXT_TOP "Setup will install vis_Zelt into the Plugins folder of the Winamp folder below, and Zelt's files into Plugins\Zelt. If Winamp lives elsewhere, choose its folder."
!define MUI_DIRECTORYPAGE_TEXT_DESTINATION "Winamp folder"
!insertmacro MUI_PAGE_DIRECTORY
!define MUI_PAGE_CUSTOMFUNCTION_PRE aimpPagePre
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE aimpPageLeave
!define MUI_DIRECTORYPAGE_VARIABLE $AimpDir
!define MUI_DIRECTORYPAGE_TEXT_TOP "Setup will put the AIMP2 plug-ins into the Plugins folder of the AIMP2 folder below. If AIMP2 lives elsewhere, choose its folder."
!define MUI_DIRECTORYPAGE_TEXT_DESTINATION "AIMP2 folder"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; The folder of a command line such as an UninstallString: quotes removed, the
; last path part cut. $0 in, $0 out (empty when nothing is left).
!macro FolderOfCommand UN
Function ${UN}folderOfCommand
    ${${UN}WordReplace} $0 '"' "" "+" $0
    ${${UN}GetParent} $0 $0
FunctionEnd
!macroend
!insertmacro FolderOfCommand ""

; Sets $0 to the folder when it exists, else to "".
!macro KeepIfFolder
    ${IfNot} ${FileExists} "$0\*.*"
        StrCpy $0 ""
    ${EndIf}
!macroend

; Winamp's folder: what a Winamp installation writes (HKCU\Software\Winamp,
; then its uninstall entry), then Program Files; else the usual folder, which
; the directory page shows for the user to change.
Function findWinamp
    ReadRegStr $0 HKCU "Software\Winamp" ""
    !insertmacro KeepIfFolder
    ${If} $0 == ""
        ReadRegStr $0 HKLM "${UNINSTALL_ROOT}\Winamp" "UninstallString"
        Call folderOfCommand
        !insertmacro KeepIfFolder
    ${EndIf}
    !if ${NSIS_PTR_SIZE} > 4
        ${If} $0 == ""
            SetRegView 32
            ReadRegStr $0 HKLM "${UNINSTALL_ROOT}\Winamp" "UninstallString"
            SetRegView 64
            Call folderOfCommand
            !insertmacro KeepIfFolder
        ${EndIf}
    !endif
    ${If} $0 == ""
        StrCpy $0 "$PROGRAMFILES32\Winamp"
    ${EndIf}
    StrCpy $INSTDIR $0
FunctionEnd

; AIMP2's folder: its uninstall entry (InstallLocation, else the folder of its
; UninstallString), then Program Files when AIMP2.exe is there; else empty.
Function findAimp
    ReadRegStr $0 HKLM "${UNINSTALL_ROOT}\AIMP2" "InstallLocation"
    !insertmacro KeepIfFolder
    ${If} $0 == ""
        ReadRegStr $0 HKLM "${UNINSTALL_ROOT}\AIMP2" "UninstallString"
        Call folderOfCommand
        !insertmacro KeepIfFolder
    ${EndIf}
    ${If} $0 == ""
    ${AndIf} ${FileExists} "$PROGRAMFILES32\AIMP2\AIMP2.exe"
        StrCpy $0 "$PROGRAMFILES32\AIMP2"
    ${EndIf}
    StrCpy $AimpDir $0
FunctionEnd

Function .onInit
    !if ${NSIS_PTR_SIZE} > 4
        SetRegView 64
    !endif
    StrCpy $Failures ""
    ; $INSTDIR is empty here unless /D= named it (there is no InstallDir).
    ${If} $INSTDIR == ""
        Call findWinamp
    ${EndIf}
    ${GetParameters} $1
    ClearErrors
    ${GetOptions} $1 "/AIMP2=" $0
    ${If} ${Errors}
        Call findAimp
    ${Else}
        StrCpy $AimpDir $0
    ${EndIf}
FunctionEnd

; Runs regsvr32 on a desk band DLL ($0 options, $1 the DLL); counts a failure.
!macro RunRegsvr32 UN
Function ${UN}regsvr32
    ExecWait '"$SYSDIR\regsvr32.exe" $0 "$1"' $2
    ${If} $2 != 0
        DetailPrint "regsvr32 $0 $1 failed ($2)"
        StrCpy $Failures "$Failures regsvr32"
    ${EndIf}
FunctionEnd
!macroend
!insertmacro RunRegsvr32 ""
!insertmacro RunRegsvr32 "un."

; The band's button layout (Plinthe Config's values): registering resets it,
; so an upgrade keeps the user's values across the registration. Each value
; that exists is pushed before and written back after, in reverse order.
!define BAND_VARIABLES "CLSID\{FC48DD8E-6204-4DF7-A156-C65E3FAE50B0}\Variables"
!define BAND_BUTTONS "PreviousTrack PlayPause Stop NextTrack OpenFile JumptoFile MainWindow Equalizer PlayList Visualization TrackInfo"
!define BAND_BUTTONS_REVERSED "TrackInfo Visualization PlayList Equalizer MainWindow JumptoFile OpenFile NextTrack Stop PlayPause PreviousTrack"
!macro SaveButton NAME
    ClearErrors
    ReadRegDWORD $R0 HKCR "${BAND_VARIABLES}" "${NAME}"
    ${If} ${Errors}
        StrCpy $R0 "-"
    ${EndIf}
    Push $R0
!macroend
!macro RestoreButton NAME
    Pop $R0
    ${If} $R0 != "-"
        WriteRegDWORD HKCR "${BAND_VARIABLES}" "${NAME}" $R0
    ${EndIf}
!macroend
!macro ForEachButton MACRO LIST
    !searchparse /noerrors "${LIST} " "" _b0 " " _b1 " " _b2 " " _b3 " " _b4 " " _b5 " " _b6 " " _b7 " " _b8 " " _b9 " " _b10 " "
    !insertmacro ${MACRO} ${_b0}
    !insertmacro ${MACRO} ${_b1}
    !insertmacro ${MACRO} ${_b2}
    !insertmacro ${MACRO} ${_b3}
    !insertmacro ${MACRO} ${_b4}
    !insertmacro ${MACRO} ${_b5}
    !insertmacro ${MACRO} ${_b6}
    !insertmacro ${MACRO} ${_b7}
    !insertmacro ${MACRO} ${_b8}
    !insertmacro ${MACRO} ${_b9}
    !insertmacro ${MACRO} ${_b10}
    !undef _b0 _b1 _b2 _b3 _b4 _b5 _b6 _b7 _b8 _b9 _b10
!macroend
; Registers the band $1 keeping its layout ($0 "/s").
Function registerBand
    !insertmacro ForEachButton SaveButton "${BAND_BUTTONS}"
    Call regsvr32
    !insertmacro ForEachButton RestoreButton "${BAND_BUTTONS_REVERSED}"
FunctionEnd

; Always: Zelt's folder, the uninstaller and the uninstall entry that vis_Zelt
; reads for its folder.
Section "-Zelt" SecCore
    StrCpy $ZeltDir "$INSTDIR\Plugins\Zelt"
    SetOutPath "$ZeltDir"
    WriteUninstaller "$ZeltDir\uninstall.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$ZeltDir\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$ZeltDir\uninstall.exe" /S'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Zelt"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "The Zelt developers"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "URLInfoAbout" "http://zelt.example.org"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$ZeltDir"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "WinampFolder" "$INSTDIR"
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; data\ and dll\ go through setup-files: a shipped file replaces only a file
; that is missing or still as an earlier version shipped it; edited scenes,
; the preferences, the log and anything the user added stay.
Section "vis_Zelt (Winamp visualization)" SecVis
    SetOutPath "$INSTDIR\Plugins"
    File "${ZELT_VIS}"
    InitPluginsDir
    SetOutPath "$PLUGINSDIR"
    File "/oname=setup-files.exe" "${ZELT_SETUPFILES}"
    !insertmacro ZeltStageFiles
    SetOutPath "$PLUGINSDIR"
    nsExec::ExecToLog '"$PLUGINSDIR\setup-files.exe" install "$PLUGINSDIR\stage" "$ZeltDir" "$ZeltDir\shipped.txt"'
    Pop $0
    ${If} $0 != 0
        DetailPrint "setup-files failed ($0)"
        StrCpy $Failures "$Failures data"
    ${EndIf}
    RMDir /r "$PLUGINSDIR\stage"
    CreateDirectory "$ZeltDir\data"
    CreateDirectory "$ZeltDir\dll"
SectionEnd

; The band as this installer's own width, and the 64-bit one beside it on
; 64-bit Windows (64-bit Explorer loads only 64-bit bands). Registration
; writes each into its own registry view.
Section "Marlo Deskband and Plinthe Config" SecBand
    SetOutPath "$ZeltDir\toolbar"
    File "${ZELT_BAND}"
    File "${ZELT_CONFIG}"
    StrCpy $0 "/s"
    StrCpy $1 "$ZeltDir\toolbar\MarloDeskband.dll"
    Call registerBand
    StrCpy $3 "$ZeltDir\toolbar\PlintheConfig.exe"
    !ifdef ZELT_BAND64_DIR
        ${If} ${RunningX64}
            SetOutPath "$ZeltDir\toolbar64"
            File "${ZELT_BAND64_DIR}\MarloDeskband.dll"
            File "${ZELT_BAND64_DIR}\PlintheConfig.exe"
            ${DisableX64FSRedirection}
            StrCpy $0 "/s"
            StrCpy $1 "$ZeltDir\toolbar64\MarloDeskband.dll"
            SetRegView 64
            Call registerBand
            SetRegView lastused
            ${EnableX64FSRedirection}
            ; the layout of the band Explorer shows lives in the 64-bit view
            StrCpy $3 "$ZeltDir\toolbar64\PlintheConfig.exe"
        ${EndIf}
    !endif
    SetShellVarContext all
    CreateDirectory "$SMPROGRAMS\Zelt"
    CreateShortcut "$SMPROGRAMS\Zelt\Plinthe Config.lnk" "$3"
    SetShellVarContext current
SectionEnd

SectionGroup "AIMP2 plug-ins" SecAimp
    !insertmacro ZeltAimpSections
SectionGroupEnd

Section "-finish"
    ${If} $AimpInstalled == 1
        WriteRegStr HKLM "${UNINSTALL_KEY}" "AimpPluginFolder" "$AimpDir\Plugins"
    ${Else}
        !insertmacro ZeltAimpAnySelected
        ${If} $0 == 1
            DetailPrint "AIMP2 was not found: its plug-ins were not installed (give its folder with /AIMP2=)"
        ${EndIf}
    ${EndIf}
    ${If} $Failures != ""
        DetailPrint "Some steps failed:$Failures"
        SetErrorLevel 2
    ${EndIf}
SectionEnd

Function un.onInit
    !if ${NSIS_PTR_SIZE} > 4
        SetRegView 64
    !endif
    StrCpy $Failures ""
FunctionEnd

; $INSTDIR is Zelt's folder here (where the uninstaller runs from). A DLL
; still loaded (the band in a running Explorer, the plug-in in a running
; Winamp) is removed at the next restart.
Section "Uninstall"
    SetOutPath "$TEMP"
    ${If} ${FileExists} "$INSTDIR\toolbar\MarloDeskband.dll"
        StrCpy $0 "/u /s"
        StrCpy $1 "$INSTDIR\toolbar\MarloDeskband.dll"
        Call un.regsvr32
    ${EndIf}
    Delete /REBOOTOK "$INSTDIR\toolbar\MarloDeskband.dll"
    Delete "$INSTDIR\toolbar\PlintheConfig.exe"
    RMDir "$INSTDIR\toolbar"
    ${If} ${FileExists} "$INSTDIR\toolbar64\MarloDeskband.dll"
        ${If} ${RunningX64}
            ${DisableX64FSRedirection}
            StrCpy $0 "/u /s"
            StrCpy $1 "$INSTDIR\toolbar64\MarloDeskband.dll"
            Call un.regsvr32
            ${EnableX64FSRedirection}
        ${EndIf}
    ${EndIf}
    Delete /REBOOTOK "$INSTDIR\toolbar64\MarloDeskband.dll"
    Delete "$INSTDIR\toolbar64\PlintheConfig.exe"
    RMDir "$INSTDIR\toolbar64"
    SetShellVarContext all
    Delete "$SMPROGRAMS\Zelt\Plinthe Config.lnk"
    RMDir "$SMPROGRAMS\Zelt"
    SetShellVarContext current

    ${GetParent} "$INSTDIR" $0
    Delete /REBOOTOK "$0\vis_Zelt.dll"

    InitPluginsDir
    SetOutPath "$PLUGINSDIR"
    File "/oname=setup-files.exe" "${ZELT_SETUPFILES}"
    nsExec::ExecToLog '"$PLUGINSDIR\setup-files.exe" uninstall "$INSTDIR" "$INSTDIR\shipped.txt"'
    Pop $0
    ${If} $0 != 0
        DetailPrint "setup-files failed ($0)"
        StrCpy $Failures "$Failures data"
    ${EndIf}

    ReadRegStr $1 HKLM "${UNINSTALL_KEY}" "AimpPluginFolder"
    ${If} $1 != ""
        !insertmacro ZeltAimpRemove "$1"
    ${EndIf}

    DeleteRegKey HKLM "${UNINSTALL_KEY}"
    SetOutPath "$TEMP"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR\data"
    RMDir "$INSTDIR\dll"
    RMDir "$INSTDIR"
    ${If} $Failures != ""
        DetailPrint "Some steps failed:$Failures"
        SetErrorLevel 2
    ${EndIf}
SectionEnd

; The AIMP2 page: only when an AIMP2 plug-in is ticked (after the sections,
; whose numbers it reads).
Function aimpPagePre
    !insertmacro ZeltAimpAnySelected
    ${If} $0 == 0
        Abort
    ${EndIf}
    ${If} $AimpDir == ""
        StrCpy $AimpDir "$PROGRAMFILES32\AIMP2"
    ${EndIf}
FunctionEnd

Function aimpPageLeave
    ${IfNot} ${FileExists} "$AimpDir\*.*"
        MessageBox MB_ICONEXCLAMATION "The folder $AimpDir does not exist: choose AIMP2's folder."
        Abort
    ${EndIf}
FunctionEnd
