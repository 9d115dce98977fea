#!/bin/sh
# Writes the plain databases of the three earlier schema versions into the
# folder given as the only argument: v1.db, v2.db and v3.db, each with a
# user row of its version and a little reference data. The schema upgrade
# tests key and encode them as shared database files.
#
#   version 1: colourProfile.md5 as text, publisher with a retired column
#              after its 22, size without requires2DPSFiles
#   version 2: colourProfile.md5 as a blob, publisher as in version 1, size
#              without requires2DPSFiles
#   version 3: today's tables, size without requires2DPSFiles
set -eu
out=${1:?usage: make_old_dbs.sh FOLDER}
mkdir -p "$out"

common_tables='
CREATE TABLE user (userID TEXT,countryCode TEXT,refreshHours INTEGER,trackUploads INTEGER,
  trackDiscards INTEGER,userType INTEGER,part1 TEXT,part2 TEXT,password TEXT,version INTEGER,
  syncTime TEXT);
CREATE TABLE country (code TEXT,name TEXT,choice TEXT);
CREATE TABLE colour (publisherID INTEGER,type INTEGER,name TEXT,cyan INTEGER,magenta INTEGER,
  yellow INTEGER,black INTEGER);
CREATE TABLE publication (publicationID INTEGER,publisherID INTEGER,code TEXT,name TEXT,
  contactName TEXT,phone TEXT,fax TEXT,emailAddress TEXT,mainURL TEXT,deadlinesURL TEXT,
  deadlinesComments TEXT,ratesURL TEXT,ratesComments TEXT,statsURL TEXT,statsComments TEXT,
  comments TEXT,include INTEGER,use_gwg_ticket INTEGER);
CREATE TABLE section (mechSpecID INTEGER,publicationID INTEGER,code TEXT,name TEXT,
  comments TEXT,commentsURL TEXT,
  UNIQUE(mechSpecID,publicationID,code,name,comments,commentsURL) ON CONFLICT IGNORE);
CREATE TABLE size (mechSpecID INTEGER,columns INTEGER,name TEXT,width REAL,fixedWidth INTEGER,
  depth REAL,fixedDepth INTEGER,bleedLeft REAL,bleedRight REAL,bleedTop REAL,
  bleedBottom REAL,typeLeft REAL,typeRight REAL,typeTop REAL,typeBottom REAL);
CREATE TABLE style (mechSpecID INTEGER,style INTEGER,
  UNIQUE(mechSpecID,style) ON CONFLICT IGNORE);
CREATE TABLE mechspec (mechSpecID INTEGER,publisherID INTEGER,name TEXT,printerMarkSize REAL,
  printerMarkOffset REAL,grayscaleProfileID INTEGER,grayscaleProfileType INTEGER,
  processProfileID INTEGER,processProfileType INTEGER,allowVariableJobSizes INTEGER,
  settingsBlob BLOB);
CREATE TABLE selectedPublication (publisherID INTEGER,publisherName TEXT,publicationID INTEGER,
  publicationName TEXT,include INTEGER,countryCode TEXT);
'

publisher_columns='publisherID INTEGER,code TEXT,countryCode TEXT,name TEXT,companyName TEXT,
  primaryContactName TEXT,phoneNumber TEXT,faxNumber TEXT,street TEXT,street2 TEXT,street3 TEXT,
  suburb TEXT,zip TEXT,state TEXT,emailAddress TEXT,mailURL TEXT,comments TEXT,unit INTEGER,
  compression INTEGER,miscFlags INTEGER,lastModified BIGINT,use_gwg_ticket INTEGER'

old_publisher="CREATE TABLE publisher ($publisher_columns,logoPath TEXT);"
new_publisher="CREATE TABLE publisher ($publisher_columns);"

rows() {
    version=$1
    retired=$2
    cat <<SQL
INSERT INTO user VALUES ('u-1','DE',6,1,0,1,'first','second','secret',$version,
  '2020-01-02T03:04:05Z');
INSERT INTO country VALUES ('DE','Germany','ALL'),('FR','France','SELECTED'),('GB','Britain',NULL);
INSERT INTO colour VALUES (1,1,'Kestrel Blue',100,58,0,6);
INSERT INTO publication (publicationID,publisherID,code,name,include)
  VALUES (101,1,'N1_1','Daily',1),(201,2,'N2_1','Weekly',1);
INSERT INTO section (mechSpecID,publicationID,code,name) VALUES (11,101,'S1','Front');
INSERT INTO size (mechSpecID,columns,name,width,depth,bleedLeft) VALUES (11,1,'Single',45,280,3);
INSERT INTO style VALUES (11,3);
INSERT INTO mechspec (mechSpecID,publisherID,name,printerMarkSize,printerMarkOffset)
  VALUES (11,1,'Spec R1',8.5,3);
INSERT INTO selectedPublication VALUES (2,'Publisher R2',201,'Weekly',1,'FR');
INSERT INTO publisher VALUES (1,'R1','DE','Publisher R1','Company 1','Contact 1','+49 1',
  '+49 2','Street 1','Street 2','Street 3','Suburb','10115','Berlin','r1@example.com',
  'https://r1.example.com','Comment 1',2,1,4,1600000000123,1$retired),
  (2,'R2','FR','Publisher R2','Company 2','Contact 2','+33 1','+33 2','Rue 1','','',
  'Centre','75001','Paris','r2@example.com','https://r2.example.com','',1,0,0,1600000000456,
  0$retired);
INSERT INTO colourProfile VALUES (11,1,'2020-05-06','Process_R1.icc','/profiles/p11.icc',
  X'00112233445566778899AABBCCDDEEFF'),
  (12,1,'2020-05-07','Gray_R1.icc','/profiles/p12.icc','d41d8cd98f00b204e9800998ecf8427e');
SQL
}

make_db() {
    file="$out/$1"
    rm -f "$file" "$file-journal"
    sqlite3 -bail "$file"
}

{
    printf '%s\n' "$common_tables" "$old_publisher"
    echo "CREATE TABLE colourProfile (profileID INTEGER,ownerID INTEGER,dateModified TEXT,
  fileName TEXT,remotePath TEXT,md5 TEXT);"
    rows 1 ",'logo.png'"
} | make_db v1.db

{
    printf '%s\n' "$common_tables" "$old_publisher"
    echo "CREATE TABLE colourProfile (profileID INTEGER,ownerID INTEGER,dateModified TEXT,
  fileName TEXT,remotePath TEXT,md5 BLOB);"
    rows 2 ",'logo.png'"
} | make_db v2.db

{
    printf '%s\n' "$common_tables" "$new_publisher"
    echo "CREATE TABLE colourProfile (profileID INTEGER,ownerID INTEGER,dateModified TEXT,
  fileName TEXT,remotePath TEXT,md5 TEXT);"
    rows 3 ""
} | make_db v3.db
