%% ===========================================================================================
%% Schema of the call accounting database, as the collector's updater applies it.
%%
%% The build turns this file (UTF-8 here) into upd.def: code page 1251, stream-scrambled.
%% "updtool unscramble --utf8 upd.def upd.sql" gives it back for reading and extending.
%%
%% Layout
%%   - A line holding two percent signs anywhere is a comment and counts as empty.
%%   - A version marker line opens the block that brings the database to that version: the marker
%%     word, then major, minor and build, each after one blank, and a blank after the build
%%     (whatever follows is free text). A marker without that last blank yields no version.
%%   - The end marker line closes the last block and the file.
%%   - Blocks stand in ascending order. The updater compares version keys (major, minor and build
%%     joined, 1.0.25 gives "1025") as TEXT, so every key must also sort after the previous one
%%     as text: after 1.0.2 only 1.0.20 .. 1.0.99 may follow, then 1.1.x, and so on.
%%   - A fresh database starts at 1.0.1 and the collector applies one block per pass, at most
%%     20 passes per start: keep the number of blocks well below that.
%%
%% How a block is cut into statements (no SET TERM in this format)
%%   - An ordinary statement runs up to the first line that ends with ";" (trailing blanks
%%     ignored). Ordinary statements never hold a line that ends with ";" inside a text literal.
%%   - A routine statement is one whose first line begins with CREATE, ALTER, RECREATE or
%%     CREATE OR ALTER followed by PROCEDURE, TRIGGER or FUNCTION, or with EXECUTE BLOCK, and
%%     does not itself end with ";". It runs up to the first later line that reads exactly
%%     "END;" beginning in the first column (any case, trailing blanks ignored). Inside a body
%%     every END of an inner block is indented, so it never ends the statement.
%%     (A one-line "ALTER TRIGGER x INACTIVE;" is therefore an ordinary statement.)
%%   - The terminating ";" is not sent to the server.
%%
%% Each block runs in one transaction, committed at its end. Firebird does not let a statement
%% read or write a table created or altered earlier in the same transaction, so the rows a
%% version needs (initial user, settings) come in the block after the one that makes the table.
%% Routines that call functions of the ringudf module need that module installed on the server.
%% ===========================================================================================


%VERSION-ID 1 0 2 call log core
%% ---------------------------------------------------------------------------------------------
%% Program-wide settings of the exchange and the client's colours
%% ---------------------------------------------------------------------------------------------
ALTER TABLE UPDATER$PROGRAM_SETTINGS
    ADD COLOR_FONT_INTERNAL_CALLS INTEGER,
    ADD COLOR_FONT_LOG_CALLED_NUMBERS INTEGER,
    ADD ATS_TYPE INTEGER,
    ADD ATS_NAME VARCHAR(30);

%% ---------------------------------------------------------------------------------------------
%% Generators
%% ---------------------------------------------------------------------------------------------
CREATE GENERATOR GEN_ID_LOG;
CREATE GENERATOR GEN_ID_CO_LINE;
CREATE GENERATOR GEN_ID_EXT_LINE;
CREATE GENERATOR GEN_ID_SKIP_DIAL_NUMBER;
CREATE GENERATOR GEN_ID_CONVERT_DIAL_NUMBER;
CREATE GENERATOR GEN_ID_EVENT;

%% ---------------------------------------------------------------------------------------------
%% External lines and extensions, each with its own history of versions
%% ---------------------------------------------------------------------------------------------
CREATE TABLE CO_LINE (
    ID_CO_LINE          INTEGER NOT NULL,
    CO                  VARCHAR(8) NOT NULL,
    NAME                VARCHAR(15),
    OPERATOR            VARCHAR(30),
    SAVE_LOG            INTEGER DEFAULT 1,
    TYPE_TARIFFICATION  INTEGER,
    DONTUSEFIRSTSECONDS SMALLINT,
    NOTE                BLOB SUB_TYPE 1 SEGMENT SIZE 80,
    DATE_CHANGE         DATE,
    FLAG_HISTORY        INTEGER DEFAULT 0 NOT NULL,
    ID_CO_LINE_HISTORY  INTEGER,
    CONSTRAINT PK_CO_LINE PRIMARY KEY (ID_CO_LINE),
    CONSTRAINT FK_CO_LINE__HISTORY FOREIGN KEY (ID_CO_LINE_HISTORY)
        REFERENCES CO_LINE (ID_CO_LINE) ON DELETE CASCADE);
CREATE INDEX IX_CO_LINE_CO ON CO_LINE (CO, FLAG_HISTORY);

CREATE TABLE EXT_LINE (
    ID_EXT_LINE         INTEGER NOT NULL,
    EXT                 VARCHAR(8) NOT NULL,
    NAME                VARCHAR(50),
    DEPARTMENT          VARCHAR(30),
    SAVE_LOG            INTEGER DEFAULT 1,
    NOTE                BLOB SUB_TYPE 1 SEGMENT SIZE 80,
    DATE_CHANGE         DATE,
    FLAG_HISTORY        INTEGER DEFAULT 0 NOT NULL,
    ID_EXT_LINE_HISTORY INTEGER,
    CONSTRAINT PK_EXT_LINE PRIMARY KEY (ID_EXT_LINE),
    CONSTRAINT FK_EXT_LINE__HISTORY FOREIGN KEY (ID_EXT_LINE_HISTORY)
        REFERENCES EXT_LINE (ID_EXT_LINE) ON DELETE CASCADE);
CREATE INDEX IX_EXT_LINE_EXT ON EXT_LINE (EXT, FLAG_HISTORY);

CREATE TABLE ACCOUNT_CODE (
    ACC_CODE VARCHAR(10) NOT NULL,
    NAME     VARCHAR(50) NOT NULL,
    NOTE     BLOB SUB_TYPE 1 SEGMENT SIZE 80,
    CONSTRAINT PK_ACCOUNT_CODE PRIMARY KEY (ACC_CODE));

%% ---------------------------------------------------------------------------------------------
%% The call log
%% ---------------------------------------------------------------------------------------------
CREATE TABLE LOG (
    ID_LOG         INTEGER NOT NULL,
    DATE_LOG       DATE,
    TIME_LOG       TIME,
    ID_EXT_LINE    INTEGER,
    ID_CO_LINE     INTEGER,
    DIAL_NUMBER    VARCHAR(40),
    DURATION       TIME,
    ACC_CODE       VARCHAR(10),
    CD             VARCHAR(2),
    RING_TIME      TIME,
    FLAG_DIRECTION INTEGER,
    FLAG_TRANSFER  INTEGER,
    FLAG_ANSWER    INTEGER,
    CONSTRAINT PK_LOG PRIMARY KEY (ID_LOG),
    CONSTRAINT FK_LOG__ID_EXT_LINE FOREIGN KEY (ID_EXT_LINE) REFERENCES EXT_LINE (ID_EXT_LINE),
    CONSTRAINT FK_LOG__ID_CO_LINE FOREIGN KEY (ID_CO_LINE) REFERENCES CO_LINE (ID_CO_LINE));
CREATE INDEX IX_LOG_DATE_LOG ON LOG (DATE_LOG, TIME_LOG);

%% ---------------------------------------------------------------------------------------------
%% Numbers never stored, rewriting rules, watched numbers
%% ---------------------------------------------------------------------------------------------
CREATE TABLE SKIP_DIAL_NUMBER (
    ID_SKIP_DIAL_NUMBER INTEGER NOT NULL,
    DIAL_NUMBER         VARCHAR(40) NOT NULL,
    CONSTRAINT PK_SKIP_DIAL_NUMBER PRIMARY KEY (ID_SKIP_DIAL_NUMBER));
CREATE INDEX IX_SKIP_DIAL_NUMBER ON SKIP_DIAL_NUMBER (DIAL_NUMBER);

CREATE TABLE CONVERT_DIAL_NUMBER (
    ID_CONVERT_DIAL_NUMBER    INTEGER NOT NULL,
    DIAL_NUMBER_MASK_ORIGINAL VARCHAR(30) NOT NULL,
    DIAL_NUMBER_MASK_CONVERT  VARCHAR(30),
    CO                        VARCHAR(8),
    FLAG_CONVERT              SMALLINT DEFAULT 0 NOT NULL,
    FLAG_DIRECTION            INTEGER DEFAULT -1,
    CONSTRAINT PK_CONVERT_DIAL_NUMBER PRIMARY KEY (ID_CONVERT_DIAL_NUMBER));

CREATE TABLE EVENTS (
    ID_EVENT    INTEGER NOT NULL,
    DIAL_NUMBER VARCHAR(40),
    CONSTRAINT PK_EVENTS PRIMARY KEY (ID_EVENT));
CREATE INDEX IX_EVENTS_DIAL_NUMBER ON EVENTS (DIAL_NUMBER);

%% ---------------------------------------------------------------------------------------------
%% Keys from the generators when a row comes without one; defaults that must hold even when a
%% program writes NULL explicitly
%% ---------------------------------------------------------------------------------------------
CREATE TRIGGER LOG_BI FOR LOG ACTIVE BEFORE INSERT POSITION 0
AS
BEGIN
    IF (NEW.ID_LOG IS NULL) THEN
        NEW.ID_LOG = GEN_ID(GEN_ID_LOG, 1);
END;

CREATE TRIGGER CO_LINE_BI FOR CO_LINE ACTIVE BEFORE INSERT POSITION 0
AS
BEGIN
    IF (NEW.ID_CO_LINE IS NULL) THEN
        NEW.ID_CO_LINE = GEN_ID(GEN_ID_CO_LINE, 1);
    NEW.FLAG_HISTORY = COALESCE(NEW.FLAG_HISTORY, 0);
    NEW.SAVE_LOG = COALESCE(NEW.SAVE_LOG, 1);
    NEW.DATE_CHANGE = COALESCE(NEW.DATE_CHANGE, CURRENT_DATE);
END;

CREATE TRIGGER EXT_LINE_BI FOR EXT_LINE ACTIVE BEFORE INSERT POSITION 0
AS
BEGIN
    IF (NEW.ID_EXT_LINE IS NULL) THEN
        NEW.ID_EXT_LINE = GEN_ID(GEN_ID_EXT_LINE, 1);
    NEW.FLAG_HISTORY = COALESCE(NEW.FLAG_HISTORY, 0);
    NEW.SAVE_LOG = COALESCE(NEW.SAVE_LOG, 1);
    NEW.DATE_CHANGE = COALESCE(NEW.DATE_CHANGE, CURRENT_DATE);
END;

CREATE TRIGGER SKIP_DIAL_NUMBER_BIU FOR SKIP_DIAL_NUMBER ACTIVE BEFORE INSERT OR UPDATE POSITION 0
AS
BEGIN
    IF (NEW.ID_SKIP_DIAL_NUMBER IS NULL) THEN
        NEW.ID_SKIP_DIAL_NUMBER = GEN_ID(GEN_ID_SKIP_DIAL_NUMBER, 1);
    -- numbers are compared whole; blanks around them never count
    NEW.DIAL_NUMBER = TRIM(NEW.DIAL_NUMBER);
END;

CREATE TRIGGER CONVERT_DIAL_NUMBER_BI FOR CONVERT_DIAL_NUMBER ACTIVE BEFORE INSERT POSITION 0
AS
BEGIN
    IF (NEW.ID_CONVERT_DIAL_NUMBER IS NULL) THEN
        NEW.ID_CONVERT_DIAL_NUMBER = GEN_ID(GEN_ID_CONVERT_DIAL_NUMBER, 1);
END;

CREATE TRIGGER EVENTS_BIU FOR EVENTS ACTIVE BEFORE INSERT OR UPDATE POSITION 0
AS
BEGIN
    IF (NEW.ID_EVENT IS NULL) THEN
        NEW.ID_EVENT = GEN_ID(GEN_ID_EVENT, 1);
    NEW.DIAL_NUMBER = TRIM(NEW.DIAL_NUMBER);
END;

%% ---------------------------------------------------------------------------------------------
%% History of lines and extensions: an update of a current row that changes what the user sees
%% keeps the row as it was as a new history row pointing at the current one.
%% ---------------------------------------------------------------------------------------------
CREATE TRIGGER CO_LINE_AU_HISTORY FOR CO_LINE ACTIVE AFTER UPDATE POSITION 0
AS
BEGIN
    IF (OLD.FLAG_HISTORY = 0 AND NEW.FLAG_HISTORY = 0 AND (
            NEW.CO IS DISTINCT FROM OLD.CO
            OR NEW.NAME IS DISTINCT FROM OLD.NAME
            OR NEW.OPERATOR IS DISTINCT FROM OLD.OPERATOR
            OR NEW.SAVE_LOG IS DISTINCT FROM OLD.SAVE_LOG
            OR NEW.TYPE_TARIFFICATION IS DISTINCT FROM OLD.TYPE_TARIFFICATION
            OR NEW.DONTUSEFIRSTSECONDS IS DISTINCT FROM OLD.DONTUSEFIRSTSECONDS
            OR NEW.NOTE IS DISTINCT FROM OLD.NOTE
            OR NEW.DATE_CHANGE IS DISTINCT FROM OLD.DATE_CHANGE)) THEN
        INSERT INTO CO_LINE (ID_CO_LINE, CO, NAME, OPERATOR, SAVE_LOG, TYPE_TARIFFICATION,
                             DONTUSEFIRSTSECONDS, NOTE, DATE_CHANGE, FLAG_HISTORY, ID_CO_LINE_HISTORY)
        VALUES (GEN_ID(GEN_ID_CO_LINE, 1), OLD.CO, OLD.NAME, OLD.OPERATOR, OLD.SAVE_LOG,
                OLD.TYPE_TARIFFICATION, OLD.DONTUSEFIRSTSECONDS, OLD.NOTE, OLD.DATE_CHANGE, 1,
                OLD.ID_CO_LINE);
END;

CREATE TRIGGER EXT_LINE_AU_HISTORY FOR EXT_LINE ACTIVE AFTER UPDATE POSITION 0
AS
BEGIN
    IF (OLD.FLAG_HISTORY = 0 AND NEW.FLAG_HISTORY = 0 AND (
            NEW.EXT IS DISTINCT FROM OLD.EXT
            OR NEW.NAME IS DISTINCT FROM OLD.NAME
            OR NEW.DEPARTMENT IS DISTINCT FROM OLD.DEPARTMENT
            OR NEW.SAVE_LOG IS DISTINCT FROM OLD.SAVE_LOG
            OR NEW.NOTE IS DISTINCT FROM OLD.NOTE
            OR NEW.DATE_CHANGE IS DISTINCT FROM OLD.DATE_CHANGE)) THEN
        INSERT INTO EXT_LINE (ID_EXT_LINE, EXT, NAME, DEPARTMENT, SAVE_LOG, NOTE, DATE_CHANGE,
                              FLAG_HISTORY, ID_EXT_LINE_HISTORY)
        VALUES (GEN_ID(GEN_ID_EXT_LINE, 1), OLD.EXT, OLD.NAME, OLD.DEPARTMENT, OLD.SAVE_LOG,
                OLD.NOTE, OLD.DATE_CHANGE, 1, OLD.ID_EXT_LINE);
END;

%% ---------------------------------------------------------------------------------------------
%% C: text, empty where NULL. Z: integer, 0 where NULL.
%% ---------------------------------------------------------------------------------------------
CREATE FUNCTION C (V VARCHAR(255))
RETURNS VARCHAR(255)
AS
BEGIN
    RETURN COALESCE(V, '');
END;

CREATE FUNCTION Z (V INTEGER)
RETURNS INTEGER
AS
BEGIN
    RETURN COALESCE(V, 0);
END;

%% ---------------------------------------------------------------------------------------------
%% SP_INSERT_LOG: stores one call of the collector
%% ---------------------------------------------------------------------------------------------
CREATE PROCEDURE SP_INSERT_LOG (
    DATE_LOG       DATE,
    TIME_LOG       TIME,
    EXT            VARCHAR(8),
    CO             VARCHAR(8),
    DIAL_NUMBER    VARCHAR(40),
    DURATION       TIME,
    ACC_CODE       VARCHAR(10),
    CD             VARCHAR(2),
    RING_TIME      TIME,
    FLAG_DIRECTION INTEGER,
    FLAG_TRANSFER  INTEGER,
    FLAG_ANSWER    INTEGER)
AS
DECLARE VARIABLE V_NUMBER VARCHAR(100);
DECLARE VARIABLE V_EXT VARCHAR(8);
DECLARE VARIABLE V_CO VARCHAR(8);
DECLARE VARIABLE V_ORIGINAL VARCHAR(30);
DECLARE VARIABLE V_CONVERT VARCHAR(30);
DECLARE VARIABLE V_FLAG_CONVERT SMALLINT;
DECLARE VARIABLE V_POS INTEGER;
DECLARE VARIABLE V_ID_EXT_LINE INTEGER;
DECLARE VARIABLE V_ID_CO_LINE INTEGER;
DECLARE VARIABLE V_SAVE_EXT INTEGER;
DECLARE VARIABLE V_SAVE_CO INTEGER;
BEGIN
    V_NUMBER = TRIM(DIAL_NUMBER);
    V_EXT = NULLIF(TRIM(EXT), '');
    V_CO = NULLIF(TRIM(CO), '');

    -- 1. A number of the skip list (compared whole) is not stored at all.
    IF (EXISTS(SELECT 1 FROM SKIP_DIAL_NUMBER S WHERE S.DIAL_NUMBER = :V_NUMBER)) THEN
        EXIT;

    -- 2. One rewriting rule at most: rules of this very line before rules with an empty line
    --    (which apply to every line), then the longer original digits, then "at the start" before
    --    "anywhere", then the older rule. "Anywhere" replaces the first occurrence only.
    IF (V_NUMBER IS NOT NULL) THEN
        FOR SELECT TRIM(R.DIAL_NUMBER_MASK_ORIGINAL), COALESCE(TRIM(R.DIAL_NUMBER_MASK_CONVERT), ''),
                   R.FLAG_CONVERT
            FROM CONVERT_DIAL_NUMBER R
            WHERE TRIM(R.DIAL_NUMBER_MASK_ORIGINAL) <> ''
              AND (NULLIF(TRIM(R.CO), '') IS NULL OR TRIM(R.CO) = :V_CO)
              AND (R.FLAG_DIRECTION IS NULL OR R.FLAG_DIRECTION = -1 OR R.FLAG_DIRECTION = :FLAG_DIRECTION)
            ORDER BY CASE WHEN NULLIF(TRIM(R.CO), '') IS NULL THEN 1 ELSE 0 END,
                     CHAR_LENGTH(TRIM(R.DIAL_NUMBER_MASK_ORIGINAL)) DESC,
                     R.FLAG_CONVERT, R.ID_CONVERT_DIAL_NUMBER
            INTO :V_ORIGINAL, :V_CONVERT, :V_FLAG_CONVERT
        DO
        BEGIN
            IF (COALESCE(V_FLAG_CONVERT, 0) = 0) THEN
                V_POS = CASE WHEN V_NUMBER STARTING WITH V_ORIGINAL THEN 1 ELSE 0 END;
            ELSE
                V_POS = POSITION(V_ORIGINAL IN V_NUMBER);
            IF (V_POS > 0) THEN
            BEGIN
                V_NUMBER = SUBSTRING(V_NUMBER FROM 1 FOR V_POS - 1) || V_CONVERT
                           || SUBSTRING(V_NUMBER FROM V_POS + CHAR_LENGTH(V_ORIGINAL));
                LEAVE;
            END
        END

    -- 3. The current versions of the extension and the line; one not registered yet is
    --    registered here (valid from the call's date), so that no call is lost.
    IF (V_EXT IS NOT NULL) THEN
    BEGIN
        SELECT FIRST 1 E.ID_EXT_LINE, E.SAVE_LOG FROM EXT_LINE E
            WHERE E.EXT = :V_EXT AND E.FLAG_HISTORY = 0
            ORDER BY E.ID_EXT_LINE
            INTO :V_ID_EXT_LINE, :V_SAVE_EXT;
        IF (V_ID_EXT_LINE IS NULL) THEN
        BEGIN
            V_ID_EXT_LINE = GEN_ID(GEN_ID_EXT_LINE, 1);
            INSERT INTO EXT_LINE (ID_EXT_LINE, EXT, SAVE_LOG, DATE_CHANGE, FLAG_HISTORY)
                VALUES (:V_ID_EXT_LINE, :V_EXT, 1, COALESCE(:DATE_LOG, CURRENT_DATE), 0);
            V_SAVE_EXT = 1;
        END
    END
    IF (V_CO IS NOT NULL) THEN
    BEGIN
        SELECT FIRST 1 L.ID_CO_LINE, L.SAVE_LOG FROM CO_LINE L
            WHERE L.CO = :V_CO AND L.FLAG_HISTORY = 0
            ORDER BY L.ID_CO_LINE
            INTO :V_ID_CO_LINE, :V_SAVE_CO;
        IF (V_ID_CO_LINE IS NULL) THEN
        BEGIN
            V_ID_CO_LINE = GEN_ID(GEN_ID_CO_LINE, 1);
            INSERT INTO CO_LINE (ID_CO_LINE, CO, SAVE_LOG, DATE_CHANGE, FLAG_HISTORY)
                VALUES (:V_ID_CO_LINE, :V_CO, 1, COALESCE(:DATE_LOG, CURRENT_DATE), 0);
            V_SAVE_CO = 1;
        END
    END
    IF (COALESCE(V_SAVE_EXT, 1) = 0 OR COALESCE(V_SAVE_CO, 1) = 0) THEN
        EXIT;

    -- 4. The call; a rewritten number longer than the column keeps its first 40 characters.
    INSERT INTO LOG (ID_LOG, DATE_LOG, TIME_LOG, ID_EXT_LINE, ID_CO_LINE, DIAL_NUMBER, DURATION,
                     ACC_CODE, CD, RING_TIME, FLAG_DIRECTION, FLAG_TRANSFER, FLAG_ANSWER)
        VALUES (GEN_ID(GEN_ID_LOG, 1), :DATE_LOG, :TIME_LOG, :V_ID_EXT_LINE, :V_ID_CO_LINE,
                SUBSTRING(:V_NUMBER FROM 1 FOR 40), :DURATION, :ACC_CODE, :CD, :RING_TIME,
                :FLAG_DIRECTION, :FLAG_TRANSFER, :FLAG_ANSWER);

    -- 5. Tell the clients (delivered when the transaction commits).
    POST_EVENT 'NEW_RECORD_IN_LOG';
    IF (EXISTS(SELECT 1 FROM EVENTS W WHERE W.DIAL_NUMBER = SUBSTRING(:V_NUMBER FROM 1 FOR 40))) THEN
        POST_EVENT 'CALLED_ON_LOGGED_NUMBER';
END;


%VERSION-ID 1 0 24 users and access rights
%% ---------------------------------------------------------------------------------------------
%% Users of both programs, their login moments and their rights
%% ---------------------------------------------------------------------------------------------
ALTER TABLE UPDATER$PROGRAM_SETTINGS ADD LOGGER_ASK_PASSWORD INTEGER DEFAULT 0;

CREATE GENERATOR GEN_ID_USER;
CREATE GENERATOR GEN_ID_USER_HISTORY;
CREATE GENERATOR GEN_ID_SECURITY;

%% PASS of this version holds the password as typed (at most 10 characters); 1.3.1 widens it for
%% the salted hashes that the programs write since.
CREATE TABLE USERS (
    ID_USER         INTEGER NOT NULL,
    NAME            VARCHAR(10) NOT NULL,
    PASS            VARCHAR(10),
    GROUP_USER      INTEGER DEFAULT 2,
    DATE_BEGIN_WORK TIMESTAMP,
    DATE_LAST_LOGIN TIMESTAMP,
    SUPERVISOR      INTEGER DEFAULT 0,
    OPEN_LOGGER     INTEGER DEFAULT 0,
    CONSTRAINT PK_USERS PRIMARY KEY (ID_USER));
%% Login names are compared case-insensitively, so they are unique that way too.
CREATE UNIQUE INDEX UNQ_USERS_NAME ON USERS COMPUTED BY (UPPER(NAME));

CREATE TABLE USER_HISTORY (
    ID_USER_HISTORY INTEGER NOT NULL,
    ID_USER         INTEGER NOT NULL,
    DATE_LOGIN      TIMESTAMP,
    CONSTRAINT PK_USER_HISTORY PRIMARY KEY (ID_USER_HISTORY),
    CONSTRAINT FK_USER_HISTORY__ID_USER FOREIGN KEY (ID_USER) REFERENCES USERS (ID_USER)
        ON DELETE CASCADE);

CREATE TABLE SECURITY (
    ID_SECURITY INTEGER NOT NULL,
    ID_USER     INTEGER NOT NULL,
    DESCRIPTION VARCHAR(100),
    KEY_STR     VARCHAR(50),
    PARAMETR    VARCHAR(2) DEFAULT '00',
    KIND        INTEGER,
    KEY_NUM     INTEGER,
    CONSTRAINT PK_SECURITY PRIMARY KEY (ID_SECURITY),
    CONSTRAINT FK_SECURITY__ID_USER FOREIGN KEY (ID_USER) REFERENCES USERS (ID_USER)
        ON DELETE CASCADE);
CREATE UNIQUE INDEX UNQ_SECURITY_RIGHT ON SECURITY (ID_USER, KIND, KEY_STR);

CREATE TRIGGER USERS_BI FOR USERS ACTIVE BEFORE INSERT POSITION 0
AS
BEGIN
    IF (NEW.ID_USER IS NULL) THEN
        NEW.ID_USER = GEN_ID(GEN_ID_USER, 1);
    NEW.DATE_BEGIN_WORK = CURRENT_TIMESTAMP;
    NEW.GROUP_USER = COALESCE(NEW.GROUP_USER, 2);
    NEW.SUPERVISOR = COALESCE(NEW.SUPERVISOR, 0);
    NEW.OPEN_LOGGER = COALESCE(NEW.OPEN_LOGGER, 0);
END;

%% A login stamps DATE_LAST_LOGIN; the moment goes to USER_HISTORY, which keeps the ten newest.
CREATE TRIGGER USERS_AU_LOGIN FOR USERS ACTIVE AFTER UPDATE POSITION 0
AS
DECLARE VARIABLE V_OLDEST_KEPT INTEGER;
BEGIN
    IF (NEW.DATE_LAST_LOGIN IS NOT NULL AND NEW.DATE_LAST_LOGIN IS DISTINCT FROM OLD.DATE_LAST_LOGIN) THEN
    BEGIN
        INSERT INTO USER_HISTORY (ID_USER_HISTORY, ID_USER, DATE_LOGIN)
            VALUES (GEN_ID(GEN_ID_USER_HISTORY, 1), NEW.ID_USER, NEW.DATE_LAST_LOGIN);
        SELECT H.ID_USER_HISTORY FROM USER_HISTORY H
            WHERE H.ID_USER = NEW.ID_USER
            ORDER BY H.ID_USER_HISTORY DESC
            ROWS 10 TO 10
            INTO :V_OLDEST_KEPT;
        IF (V_OLDEST_KEPT IS NOT NULL) THEN
            DELETE FROM USER_HISTORY H
                WHERE H.ID_USER = NEW.ID_USER AND H.ID_USER_HISTORY < :V_OLDEST_KEPT;
    END
END;

CREATE TRIGGER USER_HISTORY_BI FOR USER_HISTORY ACTIVE BEFORE INSERT POSITION 0
AS
BEGIN
    IF (NEW.ID_USER_HISTORY IS NULL) THEN
        NEW.ID_USER_HISTORY = GEN_ID(GEN_ID_USER_HISTORY, 1);
END;

CREATE TRIGGER SECURITY_BI FOR SECURITY ACTIVE BEFORE INSERT POSITION 0
AS
BEGIN
    IF (NEW.ID_SECURITY IS NULL) THEN
        NEW.ID_SECURITY = GEN_ID(GEN_ID_SECURITY, 1);
END;

%% ---------------------------------------------------------------------------------------------
%% UPDATER$SP_UPDATE_SECURITY: every user gets a row for the right. A row that exists keeps its
%% grant (only its description and number are brought up to date); a new row is granted to
%% administrators (group 0) and not granted to everybody else.
%% ---------------------------------------------------------------------------------------------
CREATE PROCEDURE UPDATER$SP_UPDATE_SECURITY (
    KEY_STR     VARCHAR(50),
    KIND        INTEGER,
    KEY_NUM     INTEGER,
    DESCRIPTION VARCHAR(100))
AS
DECLARE VARIABLE V_ID_USER INTEGER;
DECLARE VARIABLE V_GROUP_USER INTEGER;
BEGIN
    FOR SELECT U.ID_USER, U.GROUP_USER FROM USERS U
        INTO :V_ID_USER, :V_GROUP_USER
    DO
    BEGIN
        IF (EXISTS(SELECT 1 FROM SECURITY S
                   WHERE S.ID_USER = :V_ID_USER AND S.KIND = :KIND AND S.KEY_STR = :KEY_STR)) THEN
            UPDATE SECURITY S
                SET S.DESCRIPTION = :DESCRIPTION, S.KEY_NUM = :KEY_NUM
                WHERE S.ID_USER = :V_ID_USER AND S.KIND = :KIND AND S.KEY_STR = :KEY_STR
                  AND (S.DESCRIPTION IS DISTINCT FROM :DESCRIPTION OR S.KEY_NUM IS DISTINCT FROM :KEY_NUM);
        ELSE
            INSERT INTO SECURITY (ID_SECURITY, ID_USER, DESCRIPTION, KEY_STR, PARAMETR, KIND, KEY_NUM)
                VALUES (GEN_ID(GEN_ID_SECURITY, 1), :V_ID_USER, :DESCRIPTION, :KEY_STR,
                        CASE WHEN :V_GROUP_USER = 0 THEN '01' ELSE '00' END, :KIND, :KEY_NUM);
    END
END;

%% ---------------------------------------------------------------------------------------------
%% sp_Add_User: a new user on the basis of an existing one. Copies the group, the supervisor and
%% collector-access flags and every Security row; the password is not copied (the new user has
%% none until an administrator sets one). Returns 0 and changes nothing when the name is empty,
%% already taken (compared case-insensitively) or the base user does not exist.
%% ---------------------------------------------------------------------------------------------
CREATE PROCEDURE SP_ADD_USER (
    ID_USER INTEGER,
    NAME    VARCHAR(10))
RETURNS (
    NEW_ID_USER INTEGER)
AS
DECLARE VARIABLE V_NAME VARCHAR(10);
BEGIN
    NEW_ID_USER = 0;
    V_NAME = TRIM(NAME);
    IF (COALESCE(V_NAME, '') <> ''
        AND EXISTS(SELECT 1 FROM USERS U WHERE U.ID_USER = :ID_USER)
        AND NOT EXISTS(SELECT 1 FROM USERS U WHERE UPPER(U.NAME) = UPPER(:V_NAME))) THEN
    BEGIN
        NEW_ID_USER = GEN_ID(GEN_ID_USER, 1);
        INSERT INTO USERS (ID_USER, NAME, PASS, GROUP_USER, SUPERVISOR, OPEN_LOGGER)
            SELECT :NEW_ID_USER, :V_NAME, NULL, U.GROUP_USER, U.SUPERVISOR, U.OPEN_LOGGER
            FROM USERS U WHERE U.ID_USER = :ID_USER;
        INSERT INTO SECURITY (ID_SECURITY, ID_USER, DESCRIPTION, KEY_STR, PARAMETR, KIND, KEY_NUM)
            SELECT GEN_ID(GEN_ID_SECURITY, 1), :NEW_ID_USER, S.DESCRIPTION, S.KEY_STR, S.PARAMETR,
                   S.KIND, S.KEY_NUM
            FROM SECURITY S WHERE S.ID_USER = :ID_USER;
    END
END;


%VERSION-ID 1 0 25 first administrator
%% ---------------------------------------------------------------------------------------------
%% The first administrator, so that a new installation can log in. It has no password: log in as
%% "admin" with an empty password and set one at once in the access-rights editor. Its rights 1
%% to 6 are granted by the rights registration that follows this version, 7 to 9 by later ones.
%% ---------------------------------------------------------------------------------------------
INSERT INTO USERS (ID_USER, NAME, PASS, GROUP_USER, SUPERVISOR, OPEN_LOGGER)
    SELECT GEN_ID(GEN_ID_USER, 1), 'admin', NULL, 0, 1, 1 FROM RDB$DATABASE
    WHERE NOT EXISTS (SELECT 1 FROM USERS);

UPDATE UPDATER$PROGRAM_SETTINGS SET LOGGER_ASK_PASSWORD = 0 WHERE LOGGER_ASK_PASSWORD IS NULL;


%VERSION-ID 1 0 27 tariffs
%% ---------------------------------------------------------------------------------------------
%% Directions, price plans and their items, currencies and their rates, holidays
%% ---------------------------------------------------------------------------------------------
CREATE GENERATOR GEN_ID_PRICE;
CREATE GENERATOR GEN_ID_PRICE_ITEM;
CREATE GENERATOR GEN_ID_CURRENCY;
CREATE GENERATOR GEN_ID_CURRENCY_RATE;
CREATE GENERATOR GEN_ID_HOLIDAY;

CREATE TABLE PRICE (
    ID_PRICE INTEGER NOT NULL,
    NAME     VARCHAR(50) NOT NULL,
    CONSTRAINT PK_PRICE PRIMARY KEY (ID_PRICE),
    CONSTRAINT UNQ_PRICE_NAME UNIQUE (NAME));

CREATE TABLE TARIFF (
    CODE             VARCHAR(20) NOT NULL,
    NAME             VARCHAR(60) NOT NULL,
    NAME2            VARCHAR(60),
    ID_PRICE         INTEGER,
    MOBIL_PHONE      INTEGER DEFAULT 0,
    COLOR_FONT       INTEGER,
    COLOR_BACKGROUND INTEGER DEFAULT 0,
    CONSTRAINT PK_TARIFF PRIMARY KEY (CODE),
    CONSTRAINT FK_TARIFF__ID_PRICE FOREIGN KEY (ID_PRICE) REFERENCES PRICE (ID_PRICE));

CREATE TABLE CURRENCY (
    ID_CURRENCY INTEGER NOT NULL,
    NAME        VARCHAR(10),
    CONSTRAINT PK_CURRENCY PRIMARY KEY (ID_CURRENCY),
    CONSTRAINT UNQ_CURRENCY_NAME UNIQUE (NAME));

CREATE TABLE CURRENCY_RATE (
    ID_RATE     INTEGER NOT NULL,
    ID_CURRENCY INTEGER NOT NULL,
    RATE        DOUBLE PRECISION,
    DATE_CHANGE TIMESTAMP,
    ID_USER     INTEGER,
    CONSTRAINT PK_CURRENCY_RATE PRIMARY KEY (ID_RATE),
    CONSTRAINT FK_CURRENCY_RATE__ID_CURRENCY FOREIGN KEY (ID_CURRENCY) REFERENCES CURRENCY (ID_CURRENCY)
        ON DELETE CASCADE,
    CONSTRAINT FK_CURRENCY_RATE__ID_USER FOREIGN KEY (ID_USER) REFERENCES USERS (ID_USER));
CREATE INDEX IX_CURRENCY_RATE_DATE ON CURRENCY_RATE (ID_CURRENCY, DATE_CHANGE);

CREATE TABLE PRICE_ITEM (
    ID_PRICE_ITEM       INTEGER NOT NULL,
    ID_PRICE            INTEGER NOT NULL,
    DAY_BEGIN           INTEGER NOT NULL,
    DAY_END             INTEGER NOT NULL,
    TIME_BEGIN          TIME NOT NULL,
    TIME_END            TIME DEFAULT '23:59:59' NOT NULL,
    PRICE               DOUBLE PRECISION NOT NULL,
    ID_CURRENCY         INTEGER,
    CO                  VARCHAR(8),
    PAY_FOR_START_TALK  DOUBLE PRECISION,
    TYPE_TARIFFICATION  INTEGER,
    DONTUSEFIRSTSECONDS SMALLINT,
    SEC_BEGIN           INTEGER,
    SEC_END             INTEGER,
    DATE_CHANGE         DATE,
    FLAG_DIRECTION      INTEGER DEFAULT 0,
    CONSTRAINT PK_PRICE_ITEM PRIMARY KEY (ID_PRICE_ITEM),
    CONSTRAINT FK_PRICE_ITEM__ID_PRICE FOREIGN KEY (ID_PRICE) REFERENCES PRICE (ID_PRICE)
        ON DELETE CASCADE,
    CONSTRAINT FK_PRICE_ITEM__ID_CURRENCY FOREIGN KEY (ID_CURRENCY) REFERENCES CURRENCY (ID_CURRENCY));

CREATE TABLE HOLIDAY (
    ID_HOLIDAY    INTEGER NOT NULL,
    DAY_HOLIDAY   INTEGER,
    MONTH_HOLIDAY INTEGER,
    DAYS          INTEGER,
    CONSTRAINT PK_HOLIDAY PRIMARY KEY (ID_HOLIDAY),
    CONSTRAINT CHK_HOLIDAY_DAY CHECK (DAY_HOLIDAY IS NULL OR DAY_HOLIDAY BETWEEN 1 AND 31),
    CONSTRAINT CHK_HOLIDAY_MONTH CHECK (MONTH_HOLIDAY IS NULL OR MONTH_HOLIDAY BETWEEN 1 AND 12),
    CONSTRAINT CHK_HOLIDAY_DAYS CHECK (DAYS IS NULL OR DAYS BETWEEN 1 AND 7));
CREATE INDEX IX_HOLIDAY_DATE ON HOLIDAY (MONTH_HOLIDAY, DAY_HOLIDAY);

CREATE TRIGGER PRICE_BI FOR PRICE ACTIVE BEFORE INSERT POSITION 0
AS
BEGIN
    IF (NEW.ID_PRICE IS NULL) THEN
        NEW.ID_PRICE = GEN_ID(GEN_ID_PRICE, 1);
END;

CREATE TRIGGER PRICE_ITEM_BI FOR PRICE_ITEM ACTIVE BEFORE INSERT POSITION 0
AS
BEGIN
    IF (NEW.ID_PRICE_ITEM IS NULL) THEN
        NEW.ID_PRICE_ITEM = GEN_ID(GEN_ID_PRICE_ITEM, 1);
END;

CREATE TRIGGER CURRENCY_BI FOR CURRENCY ACTIVE BEFORE INSERT POSITION 0
AS
BEGIN
    IF (NEW.ID_CURRENCY IS NULL) THEN
        NEW.ID_CURRENCY = GEN_ID(GEN_ID_CURRENCY, 1);
END;

CREATE TRIGGER CURRENCY_RATE_BI FOR CURRENCY_RATE ACTIVE BEFORE INSERT POSITION 0
AS
BEGIN
    IF (NEW.ID_RATE IS NULL) THEN
        NEW.ID_RATE = GEN_ID(GEN_ID_CURRENCY_RATE, 1);
    NEW.DATE_CHANGE = COALESCE(NEW.DATE_CHANGE, CURRENT_TIMESTAMP);
END;

CREATE TRIGGER HOLIDAY_BI FOR HOLIDAY ACTIVE BEFORE INSERT POSITION 0
AS
BEGIN
    IF (NEW.ID_HOLIDAY IS NULL) THEN
        NEW.ID_HOLIDAY = GEN_ID(GEN_ID_HOLIDAY, 1);
END;


%VERSION-ID 1 1 0 priced call log
%% ---------------------------------------------------------------------------------------------
%% Functions of the tariff function library
%% ---------------------------------------------------------------------------------------------
DECLARE EXTERNAL FUNCTION TIMETOSECONDS TIME RETURNS INTEGER BY VALUE ENTRY_POINT 'TimeToSeconds' MODULE_NAME 'ringudf';
DECLARE EXTERNAL FUNCTION TIMETOROUNDMINUTES TIME, INTEGER RETURNS INTEGER BY VALUE ENTRY_POINT 'TimeToRoundMinutes' MODULE_NAME 'ringudf';
DECLARE EXTERNAL FUNCTION SECONDSTOTIMESTRING INTEGER RETURNS CSTRING(255) FREE_IT ENTRY_POINT 'SecondsToTimeString' MODULE_NAME 'ringudf';
DECLARE EXTERNAL FUNCTION TIMEHOURARRAY TIME RETURNS CSTRING(12) FREE_IT ENTRY_POINT 'TimeHourArray' MODULE_NAME 'ringudf';
DECLARE EXTERNAL FUNCTION DATETOPERIODDATE DATE NULL RETURNS DATE ENTRY_POINT 'DateToPeriodDate' MODULE_NAME 'ringudf';
DECLARE EXTERNAL FUNCTION UDF_SIGN DOUBLE PRECISION RETURNS INTEGER BY VALUE ENTRY_POINT 'Sign' MODULE_NAME 'ringudf';
DECLARE EXTERNAL FUNCTION FORMATPHONE CSTRING(255) RETURNS CSTRING(255) FREE_IT ENTRY_POINT 'FormatPhone' MODULE_NAME 'ringudf';
DECLARE EXTERNAL FUNCTION SUMMALOG TIME, DOUBLE PRECISION, DOUBLE PRECISION, INTEGER, INTEGER RETURNS DOUBLE PRECISION BY VALUE ENTRY_POINT 'SummaLog' MODULE_NAME 'ringudf';

%% ---------------------------------------------------------------------------------------------
%% sp_select_log: the priced call log of a period with the client's filters.
%%
%% Per call:
%%   - direction: the TARIFF row with the longest CODE that the dialled number begins with,
%%     found by equality look-ups on the key, longest prefix first; none found: listed with
%%     price and sum 0;
%%   - weekday 1 (Monday) to 7 (Sunday); a date in HOLIDAY counts as its DAYS;
%%   - price item of the direction's plan: weekday in DAY_BEGIN..DAY_END and time in
%%     TIME_BEGIN..TIME_END (a range whose begin lies after its end wraps around), CO empty or the
%%     call's line, FLAG_DIRECTION empty or the call's, and for type 23 the call's seconds in
%%     SEC_BEGIN..SEC_END (an empty bound is open). Winner: the item valid on the call's date
%%     (DATE_CHANGE empty or not after it) with the latest DATE_CHANGE; when none is valid yet,
%%     the earliest one; then an item of this very line before one for every line, then the
%%     narrower day range, then the narrower time range, then the older item;
%%   - empty TYPE_TARIFFICATION / DONTUSEFIRSTSECONDS of the item: the line's, taken from the
%%     line version valid on the call's date; then 0 / the program-wide setting;
%%   - item with a currency: PRICE and SUMMA are multiplied by the currency's rate in effect at
%%     the call (newest rate not after it, else the oldest one); no currency or no rate: 1.
%% ---------------------------------------------------------------------------------------------
CREATE PROCEDURE SP_SELECT_LOG (
    DATEBEGIN        DATE,
    DATEEND          DATE,
    TIMEBEGIN        TIME,
    TIMEEND          TIME,
    ID_EXT_LINE      VARCHAR(20),
    EXT_DEPARTMENT   VARCHAR(30),
    ID_CO_LINE       VARCHAR(20),
    CO_OPERATOR      VARCHAR(30),
    MASKTELNUMBER    VARCHAR(100),
    "Flag_Direction" INTEGER,
    "Flag_Transfer"  INTEGER,
    "Flag_Answer"    INTEGER,
    ACC_CODES        VARCHAR(10),
    ID_TARPLAN       VARCHAR(20))
RETURNS (
    ID_LOG                       INTEGER,
    DATE_LOG                     DATE,
    TIME_LOG                     TIME,
    DIAL_NUMBER                  VARCHAR(40),
    DURATION                     TIME,
    ACC_CODE                     VARCHAR(10),
    CD                           VARCHAR(2),
    RING_TIME                    TIME,
    FLAG_DIRECTION               INTEGER,
    FLAG_TRANSFER                INTEGER,
    FLAG_ANSWER                  INTEGER,
    EXT                          VARCHAR(8),
    USERNAME                     VARCHAR(50),
    DEPARTMENT                   VARCHAR(30),
    CO                           VARCHAR(8),
    CONAME                       VARCHAR(15),
    OPERATOR                     VARCHAR(30),
    ACC_NAME                     VARCHAR(50),
    TFONAME                      VARCHAR(60),
    TFONAME2                     VARCHAR(60),
    MOBIL_PHONE                  INTEGER,
    COLOR_FONT                   INTEGER,
    ID_PRICE                     INTEGER,
    PRICE_NAME                   VARCHAR(50),
    TYPE_TARIFFICATION           INTEGER,
    PRICE                        NUMERIC(18, 4),
    SUMMA                        NUMERIC(18, 4),
    DURATION_ROUNDMINUTES        INTEGER,
    DAYS                         INTEGER,
    COLOR_FONT_LOG_CALLED_NUMBER INTEGER)
AS
DECLARE VARIABLE V_DATE_FROM DATE;
DECLARE VARIABLE V_DATE_TO DATE;
DECLARE VARIABLE V_TIME_FROM TIME;
DECLARE VARIABLE V_TIME_TO TIME;
DECLARE VARIABLE V_EXT_ID INTEGER;
DECLARE VARIABLE V_DEPARTMENT VARCHAR(30);
DECLARE VARIABLE V_CO_ID INTEGER;
DECLARE VARIABLE V_OPERATOR VARCHAR(30);
DECLARE VARIABLE V_MASK VARCHAR(100);
DECLARE VARIABLE V_DIRECTION INTEGER;
DECLARE VARIABLE V_TRANSFER INTEGER;
DECLARE VARIABLE V_ANSWER INTEGER;
DECLARE VARIABLE V_ACC_CODE VARCHAR(10);
DECLARE VARIABLE V_PLAN INTEGER;
DECLARE VARIABLE V_PROGRAM_FREE INTEGER;
DECLARE VARIABLE V_WATCH_COLOR INTEGER;
DECLARE VARIABLE V_MAX_CODE INTEGER;
DECLARE VARIABLE V_LOG_CO_LINE INTEGER;
DECLARE VARIABLE V_NUMBER VARCHAR(40);
DECLARE VARIABLE V_LEN INTEGER;
DECLARE VARIABLE V_CODE VARCHAR(20);
DECLARE VARIABLE V_HOLIDAY INTEGER;
DECLARE VARIABLE V_LINE_TYPE INTEGER;
DECLARE VARIABLE V_LINE_FREE INTEGER;
DECLARE VARIABLE V_LINE_VERSION INTEGER;
DECLARE VARIABLE V_DURATION TIME;
DECLARE VARIABLE V_SECONDS INTEGER;
DECLARE VARIABLE V_ITEM INTEGER;
DECLARE VARIABLE V_ITEM_PRICE DOUBLE PRECISION;
DECLARE VARIABLE V_ITEM_FEE DOUBLE PRECISION;
DECLARE VARIABLE V_ITEM_TYPE INTEGER;
DECLARE VARIABLE V_ITEM_FREE INTEGER;
DECLARE VARIABLE V_ITEM_CURRENCY INTEGER;
DECLARE VARIABLE V_FREE INTEGER;
DECLARE VARIABLE V_RATE DOUBLE PRECISION;
BEGIN
    -- Filters: "-1", -1, empty text or NULL mean "all".
    V_DATE_FROM = COALESCE(DATEBEGIN, DATE '1900-01-01');
    V_DATE_TO = COALESCE(DATEEND, DATE '9999-12-31');
    V_TIME_FROM = COALESCE(TIMEBEGIN, TIME '00:00:00');
    V_TIME_TO = COALESCE(TIMEEND, TIME '23:59:59.9999');
    V_EXT_ID = CAST(NULLIF(NULLIF(TRIM(ID_EXT_LINE), ''), '-1') AS INTEGER);
    V_DEPARTMENT = NULLIF(NULLIF(TRIM(EXT_DEPARTMENT), ''), '-1');
    V_CO_ID = CAST(NULLIF(NULLIF(TRIM(ID_CO_LINE), ''), '-1') AS INTEGER);
    V_OPERATOR = NULLIF(NULLIF(TRIM(CO_OPERATOR), ''), '-1');
    V_MASK = NULLIF(TRIM(MASKTELNUMBER), '');
    V_DIRECTION = COALESCE("Flag_Direction", -1);
    V_TRANSFER = COALESCE("Flag_Transfer", -1);
    V_ANSWER = COALESCE("Flag_Answer", -1);
    V_ACC_CODE = NULLIF(NULLIF(TRIM(ACC_CODES), ''), '-1');
    V_PLAN = CAST(NULLIF(NULLIF(TRIM(ID_TARPLAN), ''), '-1') AS INTEGER);

    SELECT FIRST 1 S.DONTUSEFIRSTSECONDS, S.COLOR_FONT_LOG_CALLED_NUMBERS
        FROM UPDATER$PROGRAM_SETTINGS S ORDER BY S.ID_PROGRAM_SETTINGS
        INTO :V_PROGRAM_FREE, :V_WATCH_COLOR;
    V_PROGRAM_FREE = COALESCE(V_PROGRAM_FREE, 0);
    SELECT MAX(CHAR_LENGTH(T.CODE)) FROM TARIFF T INTO :V_MAX_CODE;
    V_MAX_CODE = COALESCE(V_MAX_CODE, 0);

    FOR SELECT L.ID_LOG, L.DATE_LOG, L.TIME_LOG, L.DIAL_NUMBER, L.DURATION, L.ACC_CODE, L.CD,
               L.RING_TIME, L.FLAG_DIRECTION, L.FLAG_TRANSFER, L.FLAG_ANSWER,
               E.EXT, E.NAME, E.DEPARTMENT, C.CO, C.NAME, C.OPERATOR, A.NAME, L.ID_CO_LINE
        FROM LOG L
            LEFT JOIN EXT_LINE E ON E.ID_EXT_LINE = L.ID_EXT_LINE
            LEFT JOIN CO_LINE C ON C.ID_CO_LINE = L.ID_CO_LINE
            LEFT JOIN ACCOUNT_CODE A ON A.ACC_CODE = L.ACC_CODE
        WHERE L.DATE_LOG BETWEEN :V_DATE_FROM AND :V_DATE_TO
          AND ((:V_TIME_FROM <= :V_TIME_TO AND L.TIME_LOG BETWEEN :V_TIME_FROM AND :V_TIME_TO)
            OR (:V_TIME_FROM > :V_TIME_TO AND (L.TIME_LOG >= :V_TIME_FROM OR L.TIME_LOG <= :V_TIME_TO)))
          AND (:V_EXT_ID IS NULL OR L.ID_EXT_LINE = :V_EXT_ID)
          AND (:V_DEPARTMENT IS NULL OR E.DEPARTMENT = :V_DEPARTMENT)
          AND (:V_CO_ID IS NULL OR L.ID_CO_LINE = :V_CO_ID)
          AND (:V_OPERATOR IS NULL OR C.OPERATOR = :V_OPERATOR)
          AND (:V_MASK IS NULL OR L.DIAL_NUMBER LIKE :V_MASK)
          AND (:V_DIRECTION = -1 OR L.FLAG_DIRECTION = :V_DIRECTION)
          AND (:V_TRANSFER = -1 OR L.FLAG_TRANSFER = :V_TRANSFER)
          AND (:V_ANSWER = -1 OR L.FLAG_ANSWER = :V_ANSWER)
          AND (:V_ACC_CODE IS NULL OR L.ACC_CODE = :V_ACC_CODE)
        ORDER BY L.DATE_LOG, L.TIME_LOG, L.ID_LOG
        INTO :ID_LOG, :DATE_LOG, :TIME_LOG, :DIAL_NUMBER, :DURATION, :ACC_CODE, :CD,
             :RING_TIME, :FLAG_DIRECTION, :FLAG_TRANSFER, :FLAG_ANSWER,
             :EXT, :USERNAME, :DEPARTMENT, :CO, :CONAME, :OPERATOR, :ACC_NAME, :V_LOG_CO_LINE
    DO
    BEGIN
        -- Direction: longest matching prefix, one key look-up per candidate length.
        TFONAME = NULL; TFONAME2 = NULL; MOBIL_PHONE = NULL; COLOR_FONT = NULL;
        ID_PRICE = NULL; PRICE_NAME = NULL; V_CODE = NULL;
        V_NUMBER = TRIM(DIAL_NUMBER);
        V_LEN = COALESCE(CHAR_LENGTH(V_NUMBER), 0);
        IF (V_LEN > V_MAX_CODE) THEN
            V_LEN = V_MAX_CODE;
        WHILE (V_LEN > 0 AND V_CODE IS NULL) DO
        BEGIN
            SELECT T.CODE, T.NAME, T.NAME2, T.MOBIL_PHONE, T.COLOR_FONT, T.ID_PRICE, P.NAME
                FROM TARIFF T LEFT JOIN PRICE P ON P.ID_PRICE = T.ID_PRICE
                WHERE T.CODE = LEFT(:V_NUMBER, :V_LEN)
                INTO :V_CODE, :TFONAME, :TFONAME2, :MOBIL_PHONE, :COLOR_FONT, :ID_PRICE, :PRICE_NAME;
            V_LEN = V_LEN - 1;
        END

        IF (V_PLAN IS NULL OR ID_PRICE = V_PLAN) THEN
        BEGIN
            -- Day of the week, a holiday counted as the day it stands for.
            DAYS = EXTRACT(WEEKDAY FROM DATE_LOG);
            IF (DAYS = 0) THEN
                DAYS = 7;
            V_HOLIDAY = NULL;
            SELECT FIRST 1 H.DAYS FROM HOLIDAY H
                WHERE H.MONTH_HOLIDAY = EXTRACT(MONTH FROM :DATE_LOG)
                  AND H.DAY_HOLIDAY = EXTRACT(DAY FROM :DATE_LOG)
                  AND H.DAYS BETWEEN 1 AND 7
                ORDER BY H.ID_HOLIDAY
                INTO :V_HOLIDAY;
            IF (V_HOLIDAY IS NOT NULL) THEN
                DAYS = V_HOLIDAY;

            -- The line's own terms, from its version valid on the call's date.
            V_LINE_TYPE = NULL; V_LINE_FREE = NULL; V_LINE_VERSION = NULL;
            IF (V_LOG_CO_LINE IS NOT NULL) THEN
                SELECT FIRST 1 V.ID_CO_LINE, V.TYPE_TARIFFICATION, V.DONTUSEFIRSTSECONDS
                    FROM CO_LINE V
                    WHERE V.ID_CO_LINE = :V_LOG_CO_LINE OR V.ID_CO_LINE_HISTORY = :V_LOG_CO_LINE
                    ORDER BY
                        CASE WHEN V.DATE_CHANGE IS NULL OR V.DATE_CHANGE <= :DATE_LOG THEN 0 ELSE 1 END,
                        CASE WHEN V.DATE_CHANGE IS NULL OR V.DATE_CHANGE <= :DATE_LOG
                             THEN DATEDIFF(DAY FROM COALESCE(V.DATE_CHANGE, DATE '1900-01-01') TO :DATE_LOG)
                             ELSE DATEDIFF(DAY FROM :DATE_LOG TO V.DATE_CHANGE) END,
                        V.FLAG_HISTORY, V.ID_CO_LINE DESC
                    INTO :V_LINE_VERSION, :V_LINE_TYPE, :V_LINE_FREE;

            V_DURATION = COALESCE(DURATION, TIME '00:00:00');
            V_SECONDS = DATEDIFF(SECOND FROM TIME '00:00:00' TO V_DURATION);

            -- The price item.
            V_ITEM = NULL; V_ITEM_PRICE = NULL; V_ITEM_FEE = NULL; V_ITEM_TYPE = NULL;
            V_ITEM_FREE = NULL; V_ITEM_CURRENCY = NULL;
            IF (ID_PRICE IS NOT NULL) THEN
                SELECT FIRST 1 I.ID_PRICE_ITEM, I.PRICE, I.PAY_FOR_START_TALK, I.TYPE_TARIFFICATION,
                       I.DONTUSEFIRSTSECONDS, I.ID_CURRENCY
                    FROM PRICE_ITEM I
                    WHERE I.ID_PRICE = :ID_PRICE
                      AND ((I.DAY_BEGIN <= I.DAY_END AND :DAYS BETWEEN I.DAY_BEGIN AND I.DAY_END)
                        OR (I.DAY_BEGIN > I.DAY_END AND (:DAYS >= I.DAY_BEGIN OR :DAYS <= I.DAY_END)))
                      AND ((I.TIME_BEGIN <= I.TIME_END AND :TIME_LOG BETWEEN I.TIME_BEGIN AND I.TIME_END)
                        OR (I.TIME_BEGIN > I.TIME_END AND (:TIME_LOG >= I.TIME_BEGIN OR :TIME_LOG <= I.TIME_END)))
                      AND (NULLIF(TRIM(I.CO), '') IS NULL OR TRIM(I.CO) = :CO)
                      AND (I.FLAG_DIRECTION IS NULL OR I.FLAG_DIRECTION = :FLAG_DIRECTION)
                      AND (COALESCE(I.TYPE_TARIFFICATION, :V_LINE_TYPE, 0) <> 23
                        OR (:V_SECONDS >= COALESCE(I.SEC_BEGIN, 0)
                            AND :V_SECONDS <= COALESCE(I.SEC_END, 2147483647)))
                    ORDER BY
                        CASE WHEN I.DATE_CHANGE IS NULL OR I.DATE_CHANGE <= :DATE_LOG THEN 0 ELSE 1 END,
                        CASE WHEN I.DATE_CHANGE IS NULL OR I.DATE_CHANGE <= :DATE_LOG
                             THEN DATEDIFF(DAY FROM COALESCE(I.DATE_CHANGE, DATE '1900-01-01') TO :DATE_LOG)
                             ELSE DATEDIFF(DAY FROM :DATE_LOG TO I.DATE_CHANGE) END,
                        CASE WHEN NULLIF(TRIM(I.CO), '') IS NULL THEN 1 ELSE 0 END,
                        MOD(I.DAY_END - I.DAY_BEGIN + 7, 7),
                        MOD(DATEDIFF(SECOND FROM I.TIME_BEGIN TO I.TIME_END) + 86400, 86400),
                        I.ID_PRICE_ITEM
                    INTO :V_ITEM, :V_ITEM_PRICE, :V_ITEM_FEE, :V_ITEM_TYPE, :V_ITEM_FREE, :V_ITEM_CURRENCY;

            IF (V_ITEM IS NOT NULL) THEN
            BEGIN
                TYPE_TARIFFICATION = COALESCE(V_ITEM_TYPE, V_LINE_TYPE, 0);
                V_FREE = COALESCE(V_ITEM_FREE, V_LINE_FREE, V_PROGRAM_FREE);
                V_RATE = NULL;
                IF (V_ITEM_CURRENCY IS NOT NULL) THEN
                BEGIN
                    SELECT FIRST 1 R.RATE FROM CURRENCY_RATE R
                        WHERE R.ID_CURRENCY = :V_ITEM_CURRENCY AND R.RATE > 0
                          AND R.DATE_CHANGE <= :DATE_LOG + :TIME_LOG
                        ORDER BY R.DATE_CHANGE DESC, R.ID_RATE DESC
                        INTO :V_RATE;
                    IF (V_RATE IS NULL) THEN
                        SELECT FIRST 1 R.RATE FROM CURRENCY_RATE R
                            WHERE R.ID_CURRENCY = :V_ITEM_CURRENCY AND R.RATE > 0
                            ORDER BY R.DATE_CHANGE, R.ID_RATE
                            INTO :V_RATE;
                END
                V_RATE = COALESCE(V_RATE, 1);
                PRICE = V_ITEM_PRICE * V_RATE;
                SUMMA = SUMMALOG(V_DURATION, V_ITEM_PRICE, COALESCE(V_ITEM_FEE, 0),
                                 TYPE_TARIFFICATION, V_FREE) * V_RATE;
            END
            ELSE
            BEGIN
                TYPE_TARIFFICATION = NULL;
                V_FREE = COALESCE(V_LINE_FREE, V_PROGRAM_FREE);
                PRICE = 0;
                SUMMA = 0;
            END
            DURATION_ROUNDMINUTES = TIMETOROUNDMINUTES(V_DURATION, V_FREE);

            COLOR_FONT_LOG_CALLED_NUMBER = NULL;
            IF (EXISTS(SELECT 1 FROM EVENTS W WHERE W.DIAL_NUMBER = :V_NUMBER)) THEN
                COLOR_FONT_LOG_CALLED_NUMBER = V_WATCH_COLOR;

            SUSPEND;
        END
    END
END;


%VERSION-ID 1 2 0 plan copies and reference data import
%% ---------------------------------------------------------------------------------------------
%% sp_copy_price: a new plan named NAME with copies of every item of plan ID_PRICE. Returns the new
%% key, or NULL when a plan of that name exists or the source plan does not.
%% ---------------------------------------------------------------------------------------------
CREATE PROCEDURE SP_COPY_PRICE (
    ID_PRICE INTEGER,
    NAME     VARCHAR(50))
RETURNS (
    NEW_ID_PRICE INTEGER)
AS
BEGIN
    NEW_ID_PRICE = NULL;
    IF (EXISTS(SELECT 1 FROM PRICE P WHERE P.ID_PRICE = :ID_PRICE)
        AND NOT EXISTS(SELECT 1 FROM PRICE P WHERE P.NAME = :NAME)) THEN
    BEGIN
        NEW_ID_PRICE = GEN_ID(GEN_ID_PRICE, 1);
        INSERT INTO PRICE (ID_PRICE, NAME) VALUES (:NEW_ID_PRICE, :NAME);
        INSERT INTO PRICE_ITEM (ID_PRICE_ITEM, ID_PRICE, DAY_BEGIN, DAY_END, TIME_BEGIN, TIME_END,
                                PRICE, ID_CURRENCY, CO, PAY_FOR_START_TALK, TYPE_TARIFFICATION,
                                DONTUSEFIRSTSECONDS, SEC_BEGIN, SEC_END, DATE_CHANGE, FLAG_DIRECTION)
            SELECT GEN_ID(GEN_ID_PRICE_ITEM, 1), :NEW_ID_PRICE, I.DAY_BEGIN, I.DAY_END, I.TIME_BEGIN,
                   I.TIME_END, I.PRICE, I.ID_CURRENCY, I.CO, I.PAY_FOR_START_TALK, I.TYPE_TARIFFICATION,
                   I.DONTUSEFIRSTSECONDS, I.SEC_BEGIN, I.SEC_END, I.DATE_CHANGE, I.FLAG_DIRECTION
            FROM PRICE_ITEM I WHERE I.ID_PRICE = :ID_PRICE
            ORDER BY I.ID_PRICE_ITEM;
    END
    SUSPEND;
END;

%% ---------------------------------------------------------------------------------------------
%% Import of reference data, one call per line of a file, every value passed as text. A line
%% whose key exists updates that row (for lines and extensions the current version, so the
%% history keeps the previous one); otherwise it inserts one. An empty text is NULL; numbers may
%% use a comma as the decimal separator.
%% ---------------------------------------------------------------------------------------------
CREATE PROCEDURE SP_IMPORT_TARIFF (
    CODE             VARCHAR(20),
    NAME             VARCHAR(60),
    PRICE_NAME       VARCHAR(50),
    MOBIL_PHONE      VARCHAR(20),
    COLOR_FONT       VARCHAR(20),
    COLOR_BACKGROUND VARCHAR(20),
    NAME2            VARCHAR(60))
AS
DECLARE VARIABLE V_ID_PRICE INTEGER;
DECLARE VARIABLE V_PRICE_NAME VARCHAR(50);
BEGIN
    -- the plan is found by its name and created when missing
    V_PRICE_NAME = NULLIF(TRIM(PRICE_NAME), '');
    IF (V_PRICE_NAME IS NOT NULL) THEN
    BEGIN
        SELECT P.ID_PRICE FROM PRICE P WHERE P.NAME = :V_PRICE_NAME INTO :V_ID_PRICE;
        IF (V_ID_PRICE IS NULL) THEN
        BEGIN
            V_ID_PRICE = GEN_ID(GEN_ID_PRICE, 1);
            INSERT INTO PRICE (ID_PRICE, NAME) VALUES (:V_ID_PRICE, :V_PRICE_NAME);
        END
    END
    UPDATE OR INSERT INTO TARIFF (CODE, NAME, NAME2, ID_PRICE, MOBIL_PHONE, COLOR_FONT, COLOR_BACKGROUND)
        VALUES (TRIM(:CODE), TRIM(:NAME), NULLIF(TRIM(:NAME2), ''), :V_ID_PRICE,
                COALESCE(CAST(NULLIF(TRIM(:MOBIL_PHONE), '') AS INTEGER), 0),
                CAST(NULLIF(TRIM(:COLOR_FONT), '') AS INTEGER),
                COALESCE(CAST(NULLIF(TRIM(:COLOR_BACKGROUND), '') AS INTEGER), 0))
        MATCHING (CODE);
END;

CREATE PROCEDURE SP_IMPORT_CO_LINE (
    CO                  VARCHAR(8),
    NAME                VARCHAR(15),
    OPERATOR            VARCHAR(30),
    SAVE_LOG            VARCHAR(20),
    TYPE_TARIFFICATION  VARCHAR(20),
    DONTUSEFIRSTSECONDS VARCHAR(20))
AS
DECLARE VARIABLE V_CO VARCHAR(8);
DECLARE VARIABLE V_ID INTEGER;
DECLARE VARIABLE V_SAVE_LOG INTEGER;
DECLARE VARIABLE V_TYPE INTEGER;
DECLARE VARIABLE V_FREE SMALLINT;
BEGIN
    V_CO = TRIM(CO);
    V_SAVE_LOG = COALESCE(CAST(NULLIF(TRIM(SAVE_LOG), '') AS INTEGER), 1);
    V_TYPE = CAST(NULLIF(TRIM(TYPE_TARIFFICATION), '') AS INTEGER);
    V_FREE = CAST(NULLIF(TRIM(DONTUSEFIRSTSECONDS), '') AS SMALLINT);
    SELECT FIRST 1 L.ID_CO_LINE FROM CO_LINE L
        WHERE L.CO = :V_CO AND L.FLAG_HISTORY = 0 ORDER BY L.ID_CO_LINE
        INTO :V_ID;
    IF (V_ID IS NULL) THEN
        INSERT INTO CO_LINE (ID_CO_LINE, CO, NAME, OPERATOR, SAVE_LOG, TYPE_TARIFFICATION,
                             DONTUSEFIRSTSECONDS, DATE_CHANGE, FLAG_HISTORY)
            VALUES (GEN_ID(GEN_ID_CO_LINE, 1), :V_CO, NULLIF(TRIM(:NAME), ''),
                    NULLIF(TRIM(:OPERATOR), ''), :V_SAVE_LOG, :V_TYPE, :V_FREE, CURRENT_DATE, 0);
    ELSE
        UPDATE CO_LINE L
            SET L.NAME = NULLIF(TRIM(:NAME), ''), L.OPERATOR = NULLIF(TRIM(:OPERATOR), ''),
                L.SAVE_LOG = :V_SAVE_LOG, L.TYPE_TARIFFICATION = :V_TYPE, L.DONTUSEFIRSTSECONDS = :V_FREE
            WHERE L.ID_CO_LINE = :V_ID;
END;

CREATE PROCEDURE SP_IMPORT_EXT_LINE (
    EXT        VARCHAR(8),
    NAME       VARCHAR(50),
    DEPARTMENT VARCHAR(30),
    SAVE_LOG   VARCHAR(20))
AS
DECLARE VARIABLE V_EXT VARCHAR(8);
DECLARE VARIABLE V_ID INTEGER;
DECLARE VARIABLE V_SAVE_LOG INTEGER;
BEGIN
    V_EXT = TRIM(EXT);
    V_SAVE_LOG = COALESCE(CAST(NULLIF(TRIM(SAVE_LOG), '') AS INTEGER), 1);
    SELECT FIRST 1 E.ID_EXT_LINE FROM EXT_LINE E
        WHERE E.EXT = :V_EXT AND E.FLAG_HISTORY = 0 ORDER BY E.ID_EXT_LINE
        INTO :V_ID;
    IF (V_ID IS NULL) THEN
        INSERT INTO EXT_LINE (ID_EXT_LINE, EXT, NAME, DEPARTMENT, SAVE_LOG, DATE_CHANGE, FLAG_HISTORY)
            VALUES (GEN_ID(GEN_ID_EXT_LINE, 1), :V_EXT, NULLIF(TRIM(:NAME), ''),
                    NULLIF(TRIM(:DEPARTMENT), ''), :V_SAVE_LOG, CURRENT_DATE, 0);
    ELSE
        UPDATE EXT_LINE E
            SET E.NAME = NULLIF(TRIM(:NAME), ''), E.DEPARTMENT = NULLIF(TRIM(:DEPARTMENT), ''),
                E.SAVE_LOG = :V_SAVE_LOG
            WHERE E.ID_EXT_LINE = :V_ID;
END;

CREATE PROCEDURE SP_IMPORT_ACCOUNT_CODE (
    ACC_CODE VARCHAR(10),
    NAME     VARCHAR(50))
AS
BEGIN
    UPDATE OR INSERT INTO ACCOUNT_CODE (ACC_CODE, NAME)
        VALUES (TRIM(:ACC_CODE), TRIM(:NAME))
        MATCHING (ACC_CODE);
END;

%% A price item of the plan NAME (created when missing) in the currency CURRNAME (created when
%% missing, none when empty). An item of that plan with the same days, times, line, seconds range
%% and DATE_CHANGE is updated, otherwise a new one is added. Items come in for outgoing calls.
CREATE PROCEDURE SP_IMPORT_PRICE (
    NAME                VARCHAR(50),
    DAY_BEGIN           VARCHAR(20),
    DAY_END             VARCHAR(20),
    TIME_BEGIN          VARCHAR(30),
    TIME_END            VARCHAR(30),
    PRICE               VARCHAR(30),
    CURRNAME            VARCHAR(10),
    CO                  VARCHAR(8),
    PAY_FOR_START_TALK  VARCHAR(30),
    TYPE_TARIFFICATION  VARCHAR(20),
    DONTUSEFIRSTSECONDS VARCHAR(20),
    SEC_BEGIN           VARCHAR(20),
    SEC_END             VARCHAR(20),
    DATE_CHANGE         VARCHAR(30))
AS
DECLARE VARIABLE V_NAME VARCHAR(50);
DECLARE VARIABLE V_CURRNAME VARCHAR(10);
DECLARE VARIABLE V_ID_PRICE INTEGER;
DECLARE VARIABLE V_ID_CURRENCY INTEGER;
DECLARE VARIABLE V_ID_ITEM INTEGER;
DECLARE VARIABLE V_DAY_BEGIN INTEGER;
DECLARE VARIABLE V_DAY_END INTEGER;
DECLARE VARIABLE V_TIME_BEGIN TIME;
DECLARE VARIABLE V_TIME_END TIME;
DECLARE VARIABLE V_PRICE DOUBLE PRECISION;
DECLARE VARIABLE V_CO VARCHAR(8);
DECLARE VARIABLE V_FEE DOUBLE PRECISION;
DECLARE VARIABLE V_TYPE INTEGER;
DECLARE VARIABLE V_FREE SMALLINT;
DECLARE VARIABLE V_SEC_BEGIN INTEGER;
DECLARE VARIABLE V_SEC_END INTEGER;
DECLARE VARIABLE V_DATE_CHANGE DATE;
BEGIN
    V_NAME = TRIM(NAME);
    V_CURRNAME = NULLIF(TRIM(CURRNAME), '');
    V_DAY_BEGIN = CAST(NULLIF(TRIM(DAY_BEGIN), '') AS INTEGER);
    V_DAY_END = CAST(NULLIF(TRIM(DAY_END), '') AS INTEGER);
    V_TIME_BEGIN = CAST(NULLIF(TRIM(TIME_BEGIN), '') AS TIME);
    V_TIME_END = CAST(NULLIF(TRIM(TIME_END), '') AS TIME);
    V_PRICE = CAST(NULLIF(REPLACE(REPLACE(TRIM(PRICE), ' ', ''), ',', '.'), '') AS DOUBLE PRECISION);
    V_CO = NULLIF(TRIM(CO), '');
    V_FEE = CAST(NULLIF(REPLACE(REPLACE(TRIM(PAY_FOR_START_TALK), ' ', ''), ',', '.'), '')
                 AS DOUBLE PRECISION);
    V_TYPE = CAST(NULLIF(TRIM(TYPE_TARIFFICATION), '') AS INTEGER);
    V_FREE = CAST(NULLIF(TRIM(DONTUSEFIRSTSECONDS), '') AS SMALLINT);
    V_SEC_BEGIN = CAST(NULLIF(TRIM(SEC_BEGIN), '') AS INTEGER);
    V_SEC_END = CAST(NULLIF(TRIM(SEC_END), '') AS INTEGER);
    V_DATE_CHANGE = COALESCE(CAST(CAST(NULLIF(TRIM(DATE_CHANGE), '') AS TIMESTAMP) AS DATE), CURRENT_DATE);

    SELECT P.ID_PRICE FROM PRICE P WHERE P.NAME = :V_NAME INTO :V_ID_PRICE;
    IF (V_ID_PRICE IS NULL) THEN
    BEGIN
        V_ID_PRICE = GEN_ID(GEN_ID_PRICE, 1);
        INSERT INTO PRICE (ID_PRICE, NAME) VALUES (:V_ID_PRICE, :V_NAME);
    END
    IF (V_CURRNAME IS NOT NULL) THEN
    BEGIN
        SELECT C.ID_CURRENCY FROM CURRENCY C WHERE C.NAME = :V_CURRNAME INTO :V_ID_CURRENCY;
        IF (V_ID_CURRENCY IS NULL) THEN
        BEGIN
            V_ID_CURRENCY = GEN_ID(GEN_ID_CURRENCY, 1);
            INSERT INTO CURRENCY (ID_CURRENCY, NAME) VALUES (:V_ID_CURRENCY, :V_CURRNAME);
        END
    END

    SELECT FIRST 1 I.ID_PRICE_ITEM FROM PRICE_ITEM I
        WHERE I.ID_PRICE = :V_ID_PRICE
          AND I.DAY_BEGIN IS NOT DISTINCT FROM :V_DAY_BEGIN AND I.DAY_END IS NOT DISTINCT FROM :V_DAY_END
          AND I.TIME_BEGIN IS NOT DISTINCT FROM :V_TIME_BEGIN AND I.TIME_END IS NOT DISTINCT FROM :V_TIME_END
          AND NULLIF(TRIM(I.CO), '') IS NOT DISTINCT FROM :V_CO
          AND I.SEC_BEGIN IS NOT DISTINCT FROM :V_SEC_BEGIN AND I.SEC_END IS NOT DISTINCT FROM :V_SEC_END
          AND I.DATE_CHANGE IS NOT DISTINCT FROM :V_DATE_CHANGE
        ORDER BY I.ID_PRICE_ITEM
        INTO :V_ID_ITEM;
    IF (V_ID_ITEM IS NULL) THEN
        INSERT INTO PRICE_ITEM (ID_PRICE_ITEM, ID_PRICE, DAY_BEGIN, DAY_END, TIME_BEGIN, TIME_END, PRICE,
                                ID_CURRENCY, CO, PAY_FOR_START_TALK, TYPE_TARIFFICATION,
                                DONTUSEFIRSTSECONDS, SEC_BEGIN, SEC_END, DATE_CHANGE, FLAG_DIRECTION)
            VALUES (GEN_ID(GEN_ID_PRICE_ITEM, 1), :V_ID_PRICE, :V_DAY_BEGIN, :V_DAY_END, :V_TIME_BEGIN,
                    :V_TIME_END, :V_PRICE, :V_ID_CURRENCY, :V_CO, :V_FEE, :V_TYPE, :V_FREE,
                    :V_SEC_BEGIN, :V_SEC_END, :V_DATE_CHANGE, 0);
    ELSE
        UPDATE PRICE_ITEM I
            SET I.PRICE = :V_PRICE, I.ID_CURRENCY = :V_ID_CURRENCY, I.PAY_FOR_START_TALK = :V_FEE,
                I.TYPE_TARIFFICATION = :V_TYPE, I.DONTUSEFIRSTSECONDS = :V_FREE
            WHERE I.ID_PRICE_ITEM = :V_ID_ITEM;
END;


%VERSION-ID 1 3 0 log exchange with text files
%% ---------------------------------------------------------------------------------------------
%% sp_export_log_1: the whole log in arrival order, with extension and line numbers
%% ---------------------------------------------------------------------------------------------
CREATE PROCEDURE SP_EXPORT_LOG_1
RETURNS (
    ID_LOG         INTEGER,
    DATE_LOG       DATE,
    TIME_LOG       TIME,
    EXT            VARCHAR(8),
    CO             VARCHAR(8),
    DIAL_NUMBER    VARCHAR(40),
    DURATION       TIME,
    ACC_CODE       VARCHAR(10),
    CD             VARCHAR(2),
    RING_TIME      TIME,
    FLAG_DIRECTION INTEGER,
    FLAG_TRANSFER  INTEGER,
    FLAG_ANSWER    INTEGER)
AS
BEGIN
    FOR SELECT L.ID_LOG, L.DATE_LOG, L.TIME_LOG, E.EXT, C.CO, L.DIAL_NUMBER, L.DURATION, L.ACC_CODE,
               L.CD, L.RING_TIME, L.FLAG_DIRECTION, L.FLAG_TRANSFER, L.FLAG_ANSWER
        FROM LOG L
            LEFT JOIN EXT_LINE E ON E.ID_EXT_LINE = L.ID_EXT_LINE
            LEFT JOIN CO_LINE C ON C.ID_CO_LINE = L.ID_CO_LINE
        ORDER BY L.ID_LOG
        INTO :ID_LOG, :DATE_LOG, :TIME_LOG, :EXT, :CO, :DIAL_NUMBER, :DURATION, :ACC_CODE,
             :CD, :RING_TIME, :FLAG_DIRECTION, :FLAG_TRANSFER, :FLAG_ANSWER
    DO
        SUSPEND;
END;

%% ---------------------------------------------------------------------------------------------
%% SP_IMPORT_LOG_101: one call of the older export format, values as text; stored through
%% SP_INSERT_LOG (skip list, rewriting, store switches, registration). An empty duration is
%% 00:00:00, an empty account code or ring time is NULL; old calls count as answered.
%% ---------------------------------------------------------------------------------------------
CREATE PROCEDURE SP_IMPORT_LOG_101 (
    DATE_LOG       VARCHAR(30),
    TIME_LOG       VARCHAR(30),
    EXT            VARCHAR(8),
    CO             VARCHAR(8),
    DIAL_NUMBER    VARCHAR(40),
    DURATION       VARCHAR(30),
    ACC_CODE       VARCHAR(10),
    CD             VARCHAR(2),
    RING_TIME      VARCHAR(30),
    FLAG_DIRECTION VARCHAR(20),
    FLAG_TRANSFER  VARCHAR(20))
AS
BEGIN
    EXECUTE PROCEDURE SP_INSERT_LOG (
        CAST(TRIM(:DATE_LOG) AS DATE),
        CAST(TRIM(:TIME_LOG) AS TIME),
        TRIM(:EXT),
        TRIM(:CO),
        TRIM(:DIAL_NUMBER),
        COALESCE(CAST(NULLIF(TRIM(:DURATION), '') AS TIME), TIME '00:00:00'),
        NULLIF(TRIM(:ACC_CODE), ''),
        TRIM(:CD),
        CAST(NULLIF(TRIM(:RING_TIME), '') AS TIME),
        COALESCE(CAST(NULLIF(TRIM(:FLAG_DIRECTION), '') AS INTEGER), 0),
        COALESCE(CAST(NULLIF(TRIM(:FLAG_TRANSFER), '') AS INTEGER), 0),
        1);
END;

%% ---------------------------------------------------------------------------------------------
%% Rights 8 and 9 of the client, registered like the others (granted to administrators)
%% ---------------------------------------------------------------------------------------------
EXECUTE PROCEDURE UPDATER$SP_UPDATE_SECURITY('soEditEvents', 2, 8, 'Редактирование наблюдаемых номеров');
EXECUTE PROCEDURE UPDATER$SP_UPDATE_SECURITY('soDeleteLogRecord', 2, 9, 'Удаление записей из лога');


%VERSION-ID 1 3 1 password hashes
%% ---------------------------------------------------------------------------------------------
%% Passwords are kept as salted one-way hashes (up to 128 characters) written by the programs; a
%% password still held as typed by an older version is replaced by its hash at the next login.
%% ---------------------------------------------------------------------------------------------
ALTER TABLE USERS ALTER COLUMN PASS TYPE VARCHAR(128);

%VERSION-ID 1 3 2 one current row per line and extension
%% ---------------------------------------------------------------------------------------------
%% Two callers of SP_INSERT_LOG that registered the same new extension or line at the same time
%% could each add a current row. Such twins are merged into the oldest one (calls and history
%% rows move to it) before a unique key over the current rows keeps it from happening again.
%% ---------------------------------------------------------------------------------------------
EXECUTE BLOCK
AS
DECLARE VARIABLE V_TEXT VARCHAR(8);
DECLARE VARIABLE V_KEEP INTEGER;
BEGIN
    FOR SELECT E.EXT, MIN(E.ID_EXT_LINE) FROM EXT_LINE E
        WHERE E.FLAG_HISTORY = 0
        GROUP BY E.EXT HAVING COUNT(*) > 1
        INTO :V_TEXT, :V_KEEP
    DO
    BEGIN
        UPDATE LOG L SET L.ID_EXT_LINE = :V_KEEP
            WHERE L.ID_EXT_LINE IN (SELECT D.ID_EXT_LINE FROM EXT_LINE D
                                    WHERE D.EXT = :V_TEXT AND D.FLAG_HISTORY = 0 AND D.ID_EXT_LINE <> :V_KEEP);
        UPDATE EXT_LINE H SET H.ID_EXT_LINE_HISTORY = :V_KEEP
            WHERE H.FLAG_HISTORY = 1
              AND H.ID_EXT_LINE_HISTORY IN (SELECT D.ID_EXT_LINE FROM EXT_LINE D
                                            WHERE D.EXT = :V_TEXT AND D.FLAG_HISTORY = 0
                                              AND D.ID_EXT_LINE <> :V_KEEP);
        DELETE FROM EXT_LINE D WHERE D.EXT = :V_TEXT AND D.FLAG_HISTORY = 0 AND D.ID_EXT_LINE <> :V_KEEP;
    END
    FOR SELECT C.CO, MIN(C.ID_CO_LINE) FROM CO_LINE C
        WHERE C.FLAG_HISTORY = 0
        GROUP BY C.CO HAVING COUNT(*) > 1
        INTO :V_TEXT, :V_KEEP
    DO
    BEGIN
        UPDATE LOG L SET L.ID_CO_LINE = :V_KEEP
            WHERE L.ID_CO_LINE IN (SELECT D.ID_CO_LINE FROM CO_LINE D
                                   WHERE D.CO = :V_TEXT AND D.FLAG_HISTORY = 0 AND D.ID_CO_LINE <> :V_KEEP);
        UPDATE CO_LINE H SET H.ID_CO_LINE_HISTORY = :V_KEEP
            WHERE H.FLAG_HISTORY = 1
              AND H.ID_CO_LINE_HISTORY IN (SELECT D.ID_CO_LINE FROM CO_LINE D
                                           WHERE D.CO = :V_TEXT AND D.FLAG_HISTORY = 0
                                             AND D.ID_CO_LINE <> :V_KEEP);
        DELETE FROM CO_LINE D WHERE D.CO = :V_TEXT AND D.FLAG_HISTORY = 0 AND D.ID_CO_LINE <> :V_KEEP;
    END
END;

CREATE UNIQUE INDEX UNQ_EXT_LINE_CURRENT ON EXT_LINE COMPUTED BY (CASE WHEN FLAG_HISTORY = 0 THEN EXT END);
CREATE UNIQUE INDEX UNQ_CO_LINE_CURRENT ON CO_LINE COMPUTED BY (CASE WHEN FLAG_HISTORY = 0 THEN CO END);

%% ---------------------------------------------------------------------------------------------
%% SP_REGISTER_LINES: registers the extension and the line of a call that are not registered yet
%% (valid from the call's date), as SP_INSERT_LOG would, and nothing for a number of the skip list.
%% The collector runs it in a short transaction of its own before it stores the call, so that the
%% registration is visible to every other caller at once instead of at the end of an import; two
%% callers registering the same number at once meet at the unique key, and the later one tries
%% again and takes the first one's row. REGISTERED is 0 for a number of the skip list, else 1.
%% ---------------------------------------------------------------------------------------------
CREATE PROCEDURE SP_REGISTER_LINES (
    DATE_LOG    DATE,
    EXT         VARCHAR(8),
    CO          VARCHAR(8),
    DIAL_NUMBER VARCHAR(40))
RETURNS (REGISTERED SMALLINT)
AS
DECLARE VARIABLE V_EXT VARCHAR(8);
DECLARE VARIABLE V_CO VARCHAR(8);
BEGIN
    REGISTERED = 0;
    IF (EXISTS(SELECT 1 FROM SKIP_DIAL_NUMBER S WHERE S.DIAL_NUMBER = TRIM(:DIAL_NUMBER))) THEN
        EXIT;
    V_EXT = NULLIF(TRIM(EXT), '');
    V_CO = NULLIF(TRIM(CO), '');
    IF (V_EXT IS NOT NULL AND NOT EXISTS(SELECT 1 FROM EXT_LINE E
                                         WHERE E.EXT = :V_EXT AND E.FLAG_HISTORY = 0)) THEN
        INSERT INTO EXT_LINE (ID_EXT_LINE, EXT, SAVE_LOG, DATE_CHANGE, FLAG_HISTORY)
            VALUES (GEN_ID(GEN_ID_EXT_LINE, 1), :V_EXT, 1, COALESCE(:DATE_LOG, CURRENT_DATE), 0);
    IF (V_CO IS NOT NULL AND NOT EXISTS(SELECT 1 FROM CO_LINE L
                                        WHERE L.CO = :V_CO AND L.FLAG_HISTORY = 0)) THEN
        INSERT INTO CO_LINE (ID_CO_LINE, CO, SAVE_LOG, DATE_CHANGE, FLAG_HISTORY)
            VALUES (GEN_ID(GEN_ID_CO_LINE, 1), :V_CO, 1, COALESCE(:DATE_LOG, CURRENT_DATE), 0);
    REGISTERED = 1;
END;

%VERSION-ID 1 3 3 faster priced call log
%% ---------------------------------------------------------------------------------------------
%% sp_select_log, the same rows with less work per call: weekday and holiday once per date; the
%% direction looked up only at the lengths direction codes have; the line's terms from the main
%% join when the line has no older versions; the line version and the price item chosen while
%% reading their rows by the same ordering keys, without a sort.
%% ---------------------------------------------------------------------------------------------
CREATE OR ALTER PROCEDURE SP_SELECT_LOG (
    DATEBEGIN        DATE,
    DATEEND          DATE,
    TIMEBEGIN        TIME,
    TIMEEND          TIME,
    ID_EXT_LINE      VARCHAR(20),
    EXT_DEPARTMENT   VARCHAR(30),
    ID_CO_LINE       VARCHAR(20),
    CO_OPERATOR      VARCHAR(30),
    MASKTELNUMBER    VARCHAR(100),
    "Flag_Direction" INTEGER,
    "Flag_Transfer"  INTEGER,
    "Flag_Answer"    INTEGER,
    ACC_CODES        VARCHAR(10),
    ID_TARPLAN       VARCHAR(20))
RETURNS (
    ID_LOG                       INTEGER,
    DATE_LOG                     DATE,
    TIME_LOG                     TIME,
    DIAL_NUMBER                  VARCHAR(40),
    DURATION                     TIME,
    ACC_CODE                     VARCHAR(10),
    CD                           VARCHAR(2),
    RING_TIME                    TIME,
    FLAG_DIRECTION               INTEGER,
    FLAG_TRANSFER                INTEGER,
    FLAG_ANSWER                  INTEGER,
    EXT                          VARCHAR(8),
    USERNAME                     VARCHAR(50),
    DEPARTMENT                   VARCHAR(30),
    CO                           VARCHAR(8),
    CONAME                       VARCHAR(15),
    OPERATOR                     VARCHAR(30),
    ACC_NAME                     VARCHAR(50),
    TFONAME                      VARCHAR(60),
    TFONAME2                     VARCHAR(60),
    MOBIL_PHONE                  INTEGER,
    COLOR_FONT                   INTEGER,
    ID_PRICE                     INTEGER,
    PRICE_NAME                   VARCHAR(50),
    TYPE_TARIFFICATION           INTEGER,
    PRICE                        NUMERIC(18, 4),
    SUMMA                        NUMERIC(18, 4),
    DURATION_ROUNDMINUTES        INTEGER,
    DAYS                         INTEGER,
    COLOR_FONT_LOG_CALLED_NUMBER INTEGER)
AS
DECLARE VARIABLE V_DATE_FROM DATE;
DECLARE VARIABLE V_DATE_TO DATE;
DECLARE VARIABLE V_TIME_FROM TIME;
DECLARE VARIABLE V_TIME_TO TIME;
DECLARE VARIABLE V_EXT_ID INTEGER;
DECLARE VARIABLE V_DEPARTMENT VARCHAR(30);
DECLARE VARIABLE V_CO_ID INTEGER;
DECLARE VARIABLE V_OPERATOR VARCHAR(30);
DECLARE VARIABLE V_MASK VARCHAR(100);
DECLARE VARIABLE V_DIRECTION INTEGER;
DECLARE VARIABLE V_TRANSFER INTEGER;
DECLARE VARIABLE V_ANSWER INTEGER;
DECLARE VARIABLE V_ACC_CODE VARCHAR(10);
DECLARE VARIABLE V_PLAN INTEGER;
DECLARE VARIABLE V_PROGRAM_FREE INTEGER;
DECLARE VARIABLE V_WATCH_COLOR INTEGER;
DECLARE VARIABLE V_ANY_WATCHED INTEGER;
DECLARE VARIABLE V_CODE_LENGTHS VARCHAR(100);
DECLARE VARIABLE V_CODE_LENGTH INTEGER;
DECLARE VARIABLE V_POS INTEGER;
DECLARE VARIABLE V_LOG_CO_LINE INTEGER;
DECLARE VARIABLE V_LOG_LINE_TYPE INTEGER;
DECLARE VARIABLE V_LOG_LINE_FREE INTEGER;
DECLARE VARIABLE V_LOG_LINE_VERSIONS INTEGER;
DECLARE VARIABLE V_NUMBER VARCHAR(40);
DECLARE VARIABLE V_LEN INTEGER;
DECLARE VARIABLE V_CODE VARCHAR(20);
DECLARE VARIABLE V_DAY DATE;
DECLARE VARIABLE V_DAYS INTEGER;
DECLARE VARIABLE V_HOLIDAY INTEGER;
DECLARE VARIABLE V_LINE_TYPE INTEGER;
DECLARE VARIABLE V_LINE_FREE INTEGER;
DECLARE VARIABLE V_LINE_VERSION INTEGER;
DECLARE VARIABLE V_DURATION TIME;
DECLARE VARIABLE V_SECONDS INTEGER;
DECLARE VARIABLE V_ITEM INTEGER;
DECLARE VARIABLE V_ITEM_PRICE DOUBLE PRECISION;
DECLARE VARIABLE V_ITEM_FEE DOUBLE PRECISION;
DECLARE VARIABLE V_ITEM_TYPE INTEGER;
DECLARE VARIABLE V_ITEM_FREE INTEGER;
DECLARE VARIABLE V_ITEM_CURRENCY INTEGER;
DECLARE VARIABLE V_FREE INTEGER;
DECLARE VARIABLE V_RATE DOUBLE PRECISION;
DECLARE VARIABLE C_ID INTEGER;
DECLARE VARIABLE C_PRICE DOUBLE PRECISION;
DECLARE VARIABLE C_FEE DOUBLE PRECISION;
DECLARE VARIABLE C_TYPE INTEGER;
DECLARE VARIABLE C_FREE INTEGER;
DECLARE VARIABLE C_CURRENCY INTEGER;
DECLARE VARIABLE K1 INTEGER;
DECLARE VARIABLE K2 BIGINT;
DECLARE VARIABLE K3 INTEGER;
DECLARE VARIABLE K4 INTEGER;
DECLARE VARIABLE K5 BIGINT;
DECLARE VARIABLE B1 INTEGER;
DECLARE VARIABLE B2 BIGINT;
DECLARE VARIABLE B3 INTEGER;
DECLARE VARIABLE B4 INTEGER;
DECLARE VARIABLE B5 BIGINT;
BEGIN
    -- Filters: "-1", -1, empty text or NULL mean "all".
    V_DATE_FROM = COALESCE(DATEBEGIN, DATE '1900-01-01');
    V_DATE_TO = COALESCE(DATEEND, DATE '9999-12-31');
    V_TIME_FROM = COALESCE(TIMEBEGIN, TIME '00:00:00');
    V_TIME_TO = COALESCE(TIMEEND, TIME '23:59:59.9999');
    V_EXT_ID = CAST(NULLIF(NULLIF(TRIM(ID_EXT_LINE), ''), '-1') AS INTEGER);
    V_DEPARTMENT = NULLIF(NULLIF(TRIM(EXT_DEPARTMENT), ''), '-1');
    V_CO_ID = CAST(NULLIF(NULLIF(TRIM(ID_CO_LINE), ''), '-1') AS INTEGER);
    V_OPERATOR = NULLIF(NULLIF(TRIM(CO_OPERATOR), ''), '-1');
    V_MASK = NULLIF(TRIM(MASKTELNUMBER), '');
    V_DIRECTION = COALESCE("Flag_Direction", -1);
    V_TRANSFER = COALESCE("Flag_Transfer", -1);
    V_ANSWER = COALESCE("Flag_Answer", -1);
    V_ACC_CODE = NULLIF(NULLIF(TRIM(ACC_CODES), ''), '-1');
    V_PLAN = CAST(NULLIF(NULLIF(TRIM(ID_TARPLAN), ''), '-1') AS INTEGER);

    SELECT FIRST 1 S.DONTUSEFIRSTSECONDS, S.COLOR_FONT_LOG_CALLED_NUMBERS
        FROM UPDATER$PROGRAM_SETTINGS S ORDER BY S.ID_PROGRAM_SETTINGS
        INTO :V_PROGRAM_FREE, :V_WATCH_COLOR;
    V_PROGRAM_FREE = COALESCE(V_PROGRAM_FREE, 0);
    V_ANY_WATCHED = IIF(EXISTS(SELECT 1 FROM EVENTS), 1, 0);

    -- The lengths the direction codes have (trailing blanks never count in a comparison), longest
    -- first, two digits each: only these prefixes of a number can find a direction.
    V_CODE_LENGTHS = '';
    FOR SELECT DISTINCT CHAR_LENGTH(TRIM(TRAILING FROM T.CODE)) FROM TARIFF T
        WHERE CHAR_LENGTH(TRIM(TRAILING FROM T.CODE)) > 0
        ORDER BY 1 DESC
        INTO :V_CODE_LENGTH
    DO
        V_CODE_LENGTHS = V_CODE_LENGTHS || LPAD(V_CODE_LENGTH, 2, '0');

    V_DAY = NULL;
    FOR SELECT L.ID_LOG, L.DATE_LOG, L.TIME_LOG, L.DIAL_NUMBER, L.DURATION, L.ACC_CODE, L.CD,
               L.RING_TIME, L.FLAG_DIRECTION, L.FLAG_TRANSFER, L.FLAG_ANSWER,
               E.EXT, E.NAME, E.DEPARTMENT, C.CO, C.NAME, C.OPERATOR, A.NAME, L.ID_CO_LINE,
               C.TYPE_TARIFFICATION, C.DONTUSEFIRSTSECONDS,
               (SELECT FIRST 1 1 FROM CO_LINE H WHERE H.ID_CO_LINE_HISTORY = L.ID_CO_LINE)
        FROM LOG L
            LEFT JOIN EXT_LINE E ON E.ID_EXT_LINE = L.ID_EXT_LINE
            LEFT JOIN CO_LINE C ON C.ID_CO_LINE = L.ID_CO_LINE
            LEFT JOIN ACCOUNT_CODE A ON A.ACC_CODE = L.ACC_CODE
        WHERE L.DATE_LOG BETWEEN :V_DATE_FROM AND :V_DATE_TO
          AND ((:V_TIME_FROM <= :V_TIME_TO AND L.TIME_LOG BETWEEN :V_TIME_FROM AND :V_TIME_TO)
            OR (:V_TIME_FROM > :V_TIME_TO AND (L.TIME_LOG >= :V_TIME_FROM OR L.TIME_LOG <= :V_TIME_TO)))
          AND (:V_EXT_ID IS NULL OR L.ID_EXT_LINE = :V_EXT_ID)
          AND (:V_DEPARTMENT IS NULL OR E.DEPARTMENT = :V_DEPARTMENT)
          AND (:V_CO_ID IS NULL OR L.ID_CO_LINE = :V_CO_ID)
          AND (:V_OPERATOR IS NULL OR C.OPERATOR = :V_OPERATOR)
          AND (:V_MASK IS NULL OR L.DIAL_NUMBER LIKE :V_MASK)
          AND (:V_DIRECTION = -1 OR L.FLAG_DIRECTION = :V_DIRECTION)
          AND (:V_TRANSFER = -1 OR L.FLAG_TRANSFER = :V_TRANSFER)
          AND (:V_ANSWER = -1 OR L.FLAG_ANSWER = :V_ANSWER)
          AND (:V_ACC_CODE IS NULL OR L.ACC_CODE = :V_ACC_CODE)
        ORDER BY L.DATE_LOG, L.TIME_LOG, L.ID_LOG
        INTO :ID_LOG, :DATE_LOG, :TIME_LOG, :DIAL_NUMBER, :DURATION, :ACC_CODE, :CD,
             :RING_TIME, :FLAG_DIRECTION, :FLAG_TRANSFER, :FLAG_ANSWER,
             :EXT, :USERNAME, :DEPARTMENT, :CO, :CONAME, :OPERATOR, :ACC_NAME, :V_LOG_CO_LINE,
             :V_LOG_LINE_TYPE, :V_LOG_LINE_FREE, :V_LOG_LINE_VERSIONS
    DO
    BEGIN
        -- Direction: the longest code the number begins with, one key look-up per code length
        -- that exists.
        TFONAME = NULL; TFONAME2 = NULL; MOBIL_PHONE = NULL; COLOR_FONT = NULL;
        ID_PRICE = NULL; PRICE_NAME = NULL; V_CODE = NULL;
        V_NUMBER = TRIM(DIAL_NUMBER);
        V_LEN = COALESCE(CHAR_LENGTH(V_NUMBER), 0);
        V_POS = 1;
        WHILE (V_CODE IS NULL AND V_POS < CHAR_LENGTH(V_CODE_LENGTHS)) DO
        BEGIN
            V_CODE_LENGTH = CAST(SUBSTRING(V_CODE_LENGTHS FROM V_POS FOR 2) AS INTEGER);
            IF (V_CODE_LENGTH <= V_LEN) THEN
                SELECT T.CODE, T.NAME, T.NAME2, T.MOBIL_PHONE, T.COLOR_FONT, T.ID_PRICE, P.NAME
                    FROM TARIFF T LEFT JOIN PRICE P ON P.ID_PRICE = T.ID_PRICE
                    WHERE T.CODE = LEFT(:V_NUMBER, :V_CODE_LENGTH)
                    INTO :V_CODE, :TFONAME, :TFONAME2, :MOBIL_PHONE, :COLOR_FONT, :ID_PRICE, :PRICE_NAME;
            V_POS = V_POS + 2;
        END

        IF (V_PLAN IS NULL OR ID_PRICE = V_PLAN) THEN
        BEGIN
            -- Day of the week, a holiday counted as the day it stands for: once per date, the
            -- calls come in date order.
            IF (V_DAY IS DISTINCT FROM DATE_LOG) THEN
            BEGIN
                V_DAYS = EXTRACT(WEEKDAY FROM DATE_LOG);
                IF (V_DAYS = 0) THEN
                    V_DAYS = 7;
                V_HOLIDAY = NULL;
                SELECT FIRST 1 H.DAYS FROM HOLIDAY H
                    WHERE H.MONTH_HOLIDAY = EXTRACT(MONTH FROM :DATE_LOG)
                      AND H.DAY_HOLIDAY = EXTRACT(DAY FROM :DATE_LOG)
                      AND H.DAYS BETWEEN 1 AND 7
                    ORDER BY H.ID_HOLIDAY
                    INTO :V_HOLIDAY;
                IF (V_HOLIDAY IS NOT NULL) THEN
                    V_DAYS = V_HOLIDAY;
                V_DAY = DATE_LOG;
            END
            DAYS = V_DAYS;

            -- The line's own terms, from its version valid on the call's date; a line without
            -- older versions has only the row the call names.
            V_LINE_TYPE = NULL; V_LINE_FREE = NULL; V_LINE_VERSION = NULL;
            IF (V_LOG_CO_LINE IS NOT NULL) THEN
            BEGIN
                IF (V_LOG_LINE_VERSIONS IS NULL) THEN
                BEGIN
                    V_LINE_VERSION = V_LOG_CO_LINE;
                    V_LINE_TYPE = V_LOG_LINE_TYPE;
                    V_LINE_FREE = V_LOG_LINE_FREE;
                END
                ELSE
                    FOR SELECT V.ID_CO_LINE, V.TYPE_TARIFFICATION, V.DONTUSEFIRSTSECONDS,
                               CASE WHEN V.DATE_CHANGE IS NULL OR V.DATE_CHANGE <= :DATE_LOG THEN 0 ELSE 1 END,
                               CASE WHEN V.DATE_CHANGE IS NULL OR V.DATE_CHANGE <= :DATE_LOG
                                    THEN DATEDIFF(DAY FROM COALESCE(V.DATE_CHANGE, DATE '1900-01-01') TO :DATE_LOG)
                                    ELSE DATEDIFF(DAY FROM :DATE_LOG TO V.DATE_CHANGE) END,
                               V.FLAG_HISTORY
                        FROM CO_LINE V
                        WHERE V.ID_CO_LINE = :V_LOG_CO_LINE OR V.ID_CO_LINE_HISTORY = :V_LOG_CO_LINE
                        INTO :C_ID, :C_TYPE, :C_FREE, :K1, :K2, :K3
                    DO
                        IF (V_LINE_VERSION IS NULL OR K1 < B1 OR (K1 = B1 AND (K2 < B2 OR (K2 = B2 AND
                                (K3 < B3 OR (K3 = B3 AND C_ID > V_LINE_VERSION)))))) THEN
                        BEGIN
                            V_LINE_VERSION = C_ID; V_LINE_TYPE = C_TYPE; V_LINE_FREE = C_FREE;
                            B1 = K1; B2 = K2; B3 = K3;
                        END
            END

            V_DURATION = COALESCE(DURATION, TIME '00:00:00');
            V_SECONDS = DATEDIFF(SECOND FROM TIME '00:00:00' TO V_DURATION);

            -- The price item: the first by the ordering keys, chosen while reading.
            V_ITEM = NULL; V_ITEM_PRICE = NULL; V_ITEM_FEE = NULL; V_ITEM_TYPE = NULL;
            V_ITEM_FREE = NULL; V_ITEM_CURRENCY = NULL;
            IF (ID_PRICE IS NOT NULL) THEN
                FOR SELECT I.ID_PRICE_ITEM, I.PRICE, I.PAY_FOR_START_TALK, I.TYPE_TARIFFICATION,
                           I.DONTUSEFIRSTSECONDS, I.ID_CURRENCY,
                           CASE WHEN I.DATE_CHANGE IS NULL OR I.DATE_CHANGE <= :DATE_LOG THEN 0 ELSE 1 END,
                           CASE WHEN I.DATE_CHANGE IS NULL OR I.DATE_CHANGE <= :DATE_LOG
                                THEN DATEDIFF(DAY FROM COALESCE(I.DATE_CHANGE, DATE '1900-01-01') TO :DATE_LOG)
                                ELSE DATEDIFF(DAY FROM :DATE_LOG TO I.DATE_CHANGE) END,
                           CASE WHEN NULLIF(TRIM(I.CO), '') IS NULL THEN 1 ELSE 0 END,
                           MOD(I.DAY_END - I.DAY_BEGIN + 7, 7),
                           MOD(DATEDIFF(SECOND FROM I.TIME_BEGIN TO I.TIME_END) + 86400, 86400)
                    FROM PRICE_ITEM I
                    WHERE I.ID_PRICE = :ID_PRICE
                      AND ((I.DAY_BEGIN <= I.DAY_END AND :DAYS BETWEEN I.DAY_BEGIN AND I.DAY_END)
                        OR (I.DAY_BEGIN > I.DAY_END AND (:DAYS >= I.DAY_BEGIN OR :DAYS <= I.DAY_END)))
                      AND ((I.TIME_BEGIN <= I.TIME_END AND :TIME_LOG BETWEEN I.TIME_BEGIN AND I.TIME_END)
                        OR (I.TIME_BEGIN > I.TIME_END AND (:TIME_LOG >= I.TIME_BEGIN OR :TIME_LOG <= I.TIME_END)))
                      AND (NULLIF(TRIM(I.CO), '') IS NULL OR TRIM(I.CO) = :CO)
                      AND (I.FLAG_DIRECTION IS NULL OR I.FLAG_DIRECTION = :FLAG_DIRECTION)
                      AND (COALESCE(I.TYPE_TARIFFICATION, :V_LINE_TYPE, 0) <> 23
                        OR (:V_SECONDS >= COALESCE(I.SEC_BEGIN, 0)
                            AND :V_SECONDS <= COALESCE(I.SEC_END, 2147483647)))
                    INTO :C_ID, :C_PRICE, :C_FEE, :C_TYPE, :C_FREE, :C_CURRENCY, :K1, :K2, :K3, :K4, :K5
                DO
                    IF (V_ITEM IS NULL OR K1 < B1 OR (K1 = B1 AND (K2 < B2 OR (K2 = B2 AND
                            (K3 < B3 OR (K3 = B3 AND (K4 < B4 OR (K4 = B4 AND
                            (K5 < B5 OR (K5 = B5 AND C_ID < V_ITEM)))))))))) THEN
                    BEGIN
                        V_ITEM = C_ID; V_ITEM_PRICE = C_PRICE; V_ITEM_FEE = C_FEE; V_ITEM_TYPE = C_TYPE;
                        V_ITEM_FREE = C_FREE; V_ITEM_CURRENCY = C_CURRENCY;
                        B1 = K1; B2 = K2; B3 = K3; B4 = K4; B5 = K5;
                    END

            IF (V_ITEM IS NOT NULL) THEN
            BEGIN
                TYPE_TARIFFICATION = COALESCE(V_ITEM_TYPE, V_LINE_TYPE, 0);
                V_FREE = COALESCE(V_ITEM_FREE, V_LINE_FREE, V_PROGRAM_FREE);
                V_RATE = NULL;
                IF (V_ITEM_CURRENCY IS NOT NULL) THEN
                BEGIN
                    SELECT FIRST 1 R.RATE FROM CURRENCY_RATE R
                        WHERE R.ID_CURRENCY = :V_ITEM_CURRENCY AND R.RATE > 0
                          AND R.DATE_CHANGE <= :DATE_LOG + :TIME_LOG
                        ORDER BY R.DATE_CHANGE DESC, R.ID_RATE DESC
                        INTO :V_RATE;
                    IF (V_RATE IS NULL) THEN
                        SELECT FIRST 1 R.RATE FROM CURRENCY_RATE R
                            WHERE R.ID_CURRENCY = :V_ITEM_CURRENCY AND R.RATE > 0
                            ORDER BY R.DATE_CHANGE, R.ID_RATE
                            INTO :V_RATE;
                END
                V_RATE = COALESCE(V_RATE, 1);
                PRICE = V_ITEM_PRICE * V_RATE;
                SUMMA = SUMMALOG(V_DURATION, V_ITEM_PRICE, COALESCE(V_ITEM_FEE, 0),
                                 TYPE_TARIFFICATION, V_FREE) * V_RATE;
            END
            ELSE
            BEGIN
                TYPE_TARIFFICATION = NULL;
                V_FREE = COALESCE(V_LINE_FREE, V_PROGRAM_FREE);
                PRICE = 0;
                SUMMA = 0;
            END
            DURATION_ROUNDMINUTES = TIMETOROUNDMINUTES(V_DURATION, V_FREE);

            COLOR_FONT_LOG_CALLED_NUMBER = NULL;
            IF (V_ANY_WATCHED = 1) THEN
                IF (EXISTS(SELECT 1 FROM EVENTS W WHERE W.DIAL_NUMBER = :V_NUMBER)) THEN
                    COLOR_FONT_LOG_CALLED_NUMBER = V_WATCH_COLOR;

            SUSPEND;
        END
    END
END;

%VERSION-ID 1 3 4 compiled priced call log
%% ---------------------------------------------------------------------------------------------
%% sp_select_log compiled: where the engine can load the UDR module ringudr (libringudr.so in the
%% plugins/udr folder of its root), SP_SELECT_LOG becomes the module's external procedure, with
%% the same parameters, columns and rows as the PSQL procedure of 1.3.3, and reads the calls
%% through one cursor and prices them with the reference data read once. The definition is made
%% in a transaction of its own, which the engine refuses when it cannot load the module (its
%% error is GDSCODE random, "UDR module not loaded"): SP_SELECT_LOG then stays the PSQL
%% procedure. A later server without the module fails the procedure with that error, naming the
%% file, like a missing ringudf.
%% ---------------------------------------------------------------------------------------------
EXECUTE BLOCK
AS
BEGIN
    EXECUTE STATEMENT 'CREATE OR ALTER PROCEDURE SP_SELECT_LOG (
            DATEBEGIN        DATE,
            DATEEND          DATE,
            TIMEBEGIN        TIME,
            TIMEEND          TIME,
            ID_EXT_LINE      VARCHAR(20),
            EXT_DEPARTMENT   VARCHAR(30),
            ID_CO_LINE       VARCHAR(20),
            CO_OPERATOR      VARCHAR(30),
            MASKTELNUMBER    VARCHAR(100),
            "Flag_Direction" INTEGER,
            "Flag_Transfer"  INTEGER,
            "Flag_Answer"    INTEGER,
            ACC_CODES        VARCHAR(10),
            ID_TARPLAN       VARCHAR(20))
        RETURNS (
            ID_LOG                       INTEGER,
            DATE_LOG                     DATE,
            TIME_LOG                     TIME,
            DIAL_NUMBER                  VARCHAR(40),
            DURATION                     TIME,
            ACC_CODE                     VARCHAR(10),
            CD                           VARCHAR(2),
            RING_TIME                    TIME,
            FLAG_DIRECTION               INTEGER,
            FLAG_TRANSFER                INTEGER,
            FLAG_ANSWER                  INTEGER,
            EXT                          VARCHAR(8),
            USERNAME                     VARCHAR(50),
            DEPARTMENT                   VARCHAR(30),
            CO                           VARCHAR(8),
            CONAME                       VARCHAR(15),
            OPERATOR                     VARCHAR(30),
            ACC_NAME                     VARCHAR(50),
            TFONAME                      VARCHAR(60),
            TFONAME2                     VARCHAR(60),
            MOBIL_PHONE                  INTEGER,
            COLOR_FONT                   INTEGER,
            ID_PRICE                     INTEGER,
            PRICE_NAME                   VARCHAR(50),
            TYPE_TARIFFICATION           INTEGER,
            PRICE                        NUMERIC(18, 4),
            SUMMA                        NUMERIC(18, 4),
            DURATION_ROUNDMINUTES        INTEGER,
            DAYS                         INTEGER,
            COLOR_FONT_LOG_CALLED_NUMBER INTEGER)
        EXTERNAL NAME ''ringudr!sp_select_log'' ENGINE UDR'
        WITH AUTONOMOUS TRANSACTION;
    WHEN GDSCODE random DO
    BEGIN
        -- The module is not installed: the PSQL procedure stays.
    END
END;

%VERSION-ID 1 3 5 storing a call with less work
%% ---------------------------------------------------------------------------------------------
%% SP_INSERT_LOG stores the same rows as before with less work per call:
%%   - the current row of the extension and of the line is read through the unique key over the
%%     current rows (1.3.2): there is one at most, so nothing needs ordering to pick it;
%%   - the rewriting rules are not sorted when there are none;
%%   - a caller that stores many calls in one transaction (the collector's file import) may post
%%     NEW_RECORD_IN_LOG itself, once, as the last statement before its commit, instead of one
%%     posting per call; the clients only learn from it that new calls arrived. The caller asks
%%     for that by setting the context variable NEW_RECORD_IN_LOG of its transaction; the
%%     procedure then notes 'STORED' there once it has stored a call. (A flag in the procedure
%%     alone could lose the event: Firebird drops a posted event with the savepoint it was posted
%%     in, while a context variable stays set.) Other callers get one posting per call as before.
%% CALLED_ON_LOGGED_NUMBER is still posted for every call of a watched number.
%% ---------------------------------------------------------------------------------------------
CREATE OR ALTER PROCEDURE SP_INSERT_LOG (
    DATE_LOG       DATE,
    TIME_LOG       TIME,
    EXT            VARCHAR(8),
    CO             VARCHAR(8),
    DIAL_NUMBER    VARCHAR(40),
    DURATION       TIME,
    ACC_CODE       VARCHAR(10),
    CD             VARCHAR(2),
    RING_TIME      TIME,
    FLAG_DIRECTION INTEGER,
    FLAG_TRANSFER  INTEGER,
    FLAG_ANSWER    INTEGER)
AS
DECLARE VARIABLE V_NUMBER VARCHAR(100);
DECLARE VARIABLE V_EXT VARCHAR(8);
DECLARE VARIABLE V_CO VARCHAR(8);
DECLARE VARIABLE V_ORIGINAL VARCHAR(30);
DECLARE VARIABLE V_CONVERT VARCHAR(30);
DECLARE VARIABLE V_FLAG_CONVERT SMALLINT;
DECLARE VARIABLE V_POS INTEGER;
DECLARE VARIABLE V_ID_EXT_LINE INTEGER;
DECLARE VARIABLE V_ID_CO_LINE INTEGER;
DECLARE VARIABLE V_SAVE_EXT INTEGER;
DECLARE VARIABLE V_SAVE_CO INTEGER;
DECLARE VARIABLE V_STORED VARCHAR(40);
DECLARE VARIABLE V_NOTE VARCHAR(255);
BEGIN
    V_NUMBER = TRIM(DIAL_NUMBER);
    V_EXT = NULLIF(TRIM(EXT), '');
    V_CO = NULLIF(TRIM(CO), '');

    -- 1. A number of the skip list (compared whole) is not stored at all.
    IF (EXISTS(SELECT 1 FROM SKIP_DIAL_NUMBER S WHERE S.DIAL_NUMBER = :V_NUMBER)) THEN
        EXIT;

    -- 2. One rewriting rule at most: rules of this very line before rules with an empty line
    --    (which apply to every line), then the longer original digits, then "at the start" before
    --    "anywhere", then the older rule. "Anywhere" replaces the first occurrence only.
    IF (V_NUMBER IS NOT NULL AND EXISTS(SELECT 1 FROM CONVERT_DIAL_NUMBER)) THEN
        FOR SELECT TRIM(R.DIAL_NUMBER_MASK_ORIGINAL), COALESCE(TRIM(R.DIAL_NUMBER_MASK_CONVERT), ''),
                   R.FLAG_CONVERT
            FROM CONVERT_DIAL_NUMBER R
            WHERE TRIM(R.DIAL_NUMBER_MASK_ORIGINAL) <> ''
              AND (NULLIF(TRIM(R.CO), '') IS NULL OR TRIM(R.CO) = :V_CO)
              AND (R.FLAG_DIRECTION IS NULL OR R.FLAG_DIRECTION = -1 OR R.FLAG_DIRECTION = :FLAG_DIRECTION)
            ORDER BY CASE WHEN NULLIF(TRIM(R.CO), '') IS NULL THEN 1 ELSE 0 END,
                     CHAR_LENGTH(TRIM(R.DIAL_NUMBER_MASK_ORIGINAL)) DESC,
                     R.FLAG_CONVERT, R.ID_CONVERT_DIAL_NUMBER
            INTO :V_ORIGINAL, :V_CONVERT, :V_FLAG_CONVERT
        DO
        BEGIN
            IF (COALESCE(V_FLAG_CONVERT, 0) = 0) THEN
                V_POS = CASE WHEN V_NUMBER STARTING WITH V_ORIGINAL THEN 1 ELSE 0 END;
            ELSE
                V_POS = POSITION(V_ORIGINAL IN V_NUMBER);
            IF (V_POS > 0) THEN
            BEGIN
                V_NUMBER = SUBSTRING(V_NUMBER FROM 1 FOR V_POS - 1) || V_CONVERT
                           || SUBSTRING(V_NUMBER FROM V_POS + CHAR_LENGTH(V_ORIGINAL));
                LEAVE;
            END
        END

    -- 3. The current versions of the extension and the line (one at most of each); one not
    --    registered yet is registered here (valid from the call's date), so that no call is lost.
    IF (V_EXT IS NOT NULL) THEN
    BEGIN
        SELECT E.ID_EXT_LINE, E.SAVE_LOG FROM EXT_LINE E
            WHERE (CASE WHEN E.FLAG_HISTORY = 0 THEN E.EXT END) = :V_EXT
            INTO :V_ID_EXT_LINE, :V_SAVE_EXT;
        IF (V_ID_EXT_LINE IS NULL) THEN
        BEGIN
            V_ID_EXT_LINE = GEN_ID(GEN_ID_EXT_LINE, 1);
            INSERT INTO EXT_LINE (ID_EXT_LINE, EXT, SAVE_LOG, DATE_CHANGE, FLAG_HISTORY)
                VALUES (:V_ID_EXT_LINE, :V_EXT, 1, COALESCE(:DATE_LOG, CURRENT_DATE), 0);
            V_SAVE_EXT = 1;
        END
    END
    IF (V_CO IS NOT NULL) THEN
    BEGIN
        SELECT L.ID_CO_LINE, L.SAVE_LOG FROM CO_LINE L
            WHERE (CASE WHEN L.FLAG_HISTORY = 0 THEN L.CO END) = :V_CO
            INTO :V_ID_CO_LINE, :V_SAVE_CO;
        IF (V_ID_CO_LINE IS NULL) THEN
        BEGIN
            V_ID_CO_LINE = GEN_ID(GEN_ID_CO_LINE, 1);
            INSERT INTO CO_LINE (ID_CO_LINE, CO, SAVE_LOG, DATE_CHANGE, FLAG_HISTORY)
                VALUES (:V_ID_CO_LINE, :V_CO, 1, COALESCE(:DATE_LOG, CURRENT_DATE), 0);
            V_SAVE_CO = 1;
        END
    END
    IF (COALESCE(V_SAVE_EXT, 1) = 0 OR COALESCE(V_SAVE_CO, 1) = 0) THEN
        EXIT;

    -- 4. The call; a rewritten number longer than the column keeps its first 40 characters.
    V_STORED = SUBSTRING(V_NUMBER FROM 1 FOR 40);
    INSERT INTO LOG (ID_LOG, DATE_LOG, TIME_LOG, ID_EXT_LINE, ID_CO_LINE, DIAL_NUMBER, DURATION,
                     ACC_CODE, CD, RING_TIME, FLAG_DIRECTION, FLAG_TRANSFER, FLAG_ANSWER)
        VALUES (GEN_ID(GEN_ID_LOG, 1), :DATE_LOG, :TIME_LOG, :V_ID_EXT_LINE, :V_ID_CO_LINE,
                :V_STORED, :DURATION, :ACC_CODE, :CD, :RING_TIME,
                :FLAG_DIRECTION, :FLAG_TRANSFER, :FLAG_ANSWER);

    -- 5. Tell the clients (delivered when the transaction commits). A caller that stores many
    --    calls in one transaction may post NEW_RECORD_IN_LOG itself, once, right before it
    --    commits: it sets the context variable NEW_RECORD_IN_LOG of the transaction, and the
    --    procedure then only notes there that a call was stored ('STORED').
    IF (EXISTS(SELECT 1 FROM EVENTS W WHERE W.DIAL_NUMBER = :V_STORED)) THEN
        POST_EVENT 'CALLED_ON_LOGGED_NUMBER';
    V_NOTE = RDB$GET_CONTEXT('USER_TRANSACTION', 'NEW_RECORD_IN_LOG');
    IF (V_NOTE IS NULL) THEN
        POST_EVENT 'NEW_RECORD_IN_LOG';
    ELSE IF (V_NOTE <> 'STORED') THEN
        V_NOTE = RDB$SET_CONTEXT('USER_TRANSACTION', 'NEW_RECORD_IN_LOG', 'STORED');
END;

%D.O.A.
