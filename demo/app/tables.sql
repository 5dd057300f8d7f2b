-- Tables of the demo application "demo" (database TORVAN_demo), in the MSSQL dialect that the
-- data server accepts. torvan-apploader creates every table that does not exist yet; with
-- --reset it drops and recreates them. TORVANBH (record key) and TORVANRQ (record date) are the
-- system columns every application table carries.

-- System table: one record per page definition, keyed by PageName.
CREATE TABLE TORVAN_DudiviRevu_data (
  TORVANBH int IDENTITY(1,1),
  TORVANRQ datetime null default getdate(),
  PageName nvarchar(100) null,
  PageMx nvarchar(max) null
);

-- System table: application settings; the record with SZLX 'FRAME_CONFIG' holds the frame.
CREATE TABLE TORVAN_Init_data (
  TORVANBH int IDENTITY(1,1),
  TORVANRQ datetime null default getdate(),
  SZLX nvarchar(50) null,
  SZLR nvarchar(max) null
);

-- System table: the field list of every application table (one line per field,
-- "name--type--nullability--0"); the loader writes it from the definitions below.
CREATE TABLE TORVAN_CreateTable_data (
  TORVANBH int IDENTITY(1,1),
  TORVANRQ datetime null default getdate(),
  TableName nvarchar(100) null,
  TableMx nvarchar(max) null
);

-- Product categories (the combo box of the product list).
CREATE TABLE Categories (
  TORVANBH int IDENTITY(1,1),
  TORVANRQ datetime null default getdate(),
  Name nvarchar(20) null
);

CREATE TABLE Products (
  TORVANBH int IDENTITY(1,1),
  TORVANRQ datetime null default getdate(),
  Code nvarchar(20) null,
  Name nvarchar(50) null,
  Category nvarchar(20) null,
  Price money null,
  Stock int null,
  Unit nvarchar(10) null,
  Picture nvarchar(100) null
);

-- Customers (the record form: every field is text, so empty inputs save as empty texts).
CREATE TABLE Customers (
  TORVANBH int IDENTITY(1,1),
  TORVANRQ datetime null default getdate(),
  Name nvarchar(50) null,
  Phone nvarchar(20) null,
  City nvarchar(20) null,
  Note nvarchar(100) null
);

CREATE TABLE Orders (
  TORVANBH int IDENTITY(1,1),
  TORVANRQ datetime null default getdate(),
  OrderNo nvarchar(30) null,
  Customer nvarchar(50) null,
  Product nvarchar(50) null,
  Qty int null,
  Amount money null,
  Status nvarchar(10) null
);
