; The Windows installer's own texts (UTF-8).
!define KOLT_PRODUCT "Kolt Linewise"
!define KOLT_PUBLISHER "Varno"
!define KOLT_UNINSTALL_LINK "Удаление Kolt Linewise"
; The component that lets the local Users group change the connection profiles.
!define KOLT_USERS_SECTION "Разрешить пользователям изменять профили соединений"
!define KOLT_USERS_FAILED "Не удалось разрешить пользователям изменять профили соединений. Профили смогут изменять только администраторы (kolt-admin registry permit-users)."
