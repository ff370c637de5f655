; The Windows installer's own texts (UTF-8).
!define KOLT_PRODUCT "Kolt Linewise"
!define KOLT_PUBLISHER "Varno"
!define KOLT_UNINSTALL_LINK "Удаление Kolt Linewise"
