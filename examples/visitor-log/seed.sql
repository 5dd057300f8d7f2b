INSERT INTO Visitors (Name, Company, Phone, Host) VALUES (N'王芳', N'星河科技', N'13800138001', N'李经理');
INSERT INTO Visitors (Name, Company, Phone, Host) VALUES (N'陈刚', N'顺达物流', N'13900139002', N'前台');
